// Micro benchmarks of the hot paths: the wave step over the whole model,
// the surface build, the floating-point state put in place around them,
// and the program's own work in one DrawSurface call (against a GL that
// does nothing, bench/null_gl.cpp, so neither a driver's work nor a
// recorder's copy of the vertices is in the figure).
#include <benchmark/benchmark.h>

#include <cfenv>

#include "app/FramePacing.h"
#include "app/Tolvane.h"
#include "platform/backends/backend.h"
#include "testing/scripted_backend.h"
#include "bench/null_gl.h"
#include "surface/FloatingPointState.h"
#include "surface/RingWave.h"
#include "surface/SurfaceModel.h"
#include "testing/program_state.h"
#include "testing/surface_state.h"

namespace {

// The wave step over all 900 entries, in the first 2000 steps of the motion
// (normal floats) and after step 4000, when every height and amplitude has
// settled in the subnormal range, where x87 arithmetic is much slower.
// With caller 1 the caller's rounding is toward zero: each step then sets
// the state it needs and puts the caller's back.
void BM_StepWavesAllRings(benchmark::State& state) {
  const bool settled = state.range(0) != 0;
  const bool otherCaller = state.range(1) != 0;
  auto start = [settled] {
    ResetSurfaceModel();
    BuildSurface();
    if (settled) {
      for (int i = 0; i < 4000; ++i) AdvanceWaves(RingCount);
    }
  };
  start();
  if (otherCaller) std::fesetround(FE_TOWARDZERO);
  int steps = 0;
  for (auto _ : state) {
    AdvanceWaves(RingCount);
    benchmark::ClobberMemory();
    if (!settled && ++steps == 2000) {
      state.PauseTiming();
      start();
      steps = 0;
      state.ResumeTiming();
    }
  }
  std::fesetround(FE_TONEAREST);
  state.SetItemsProcessed(state.iterations() * VertexCount);
}
BENCHMARK(BM_StepWavesAllRings)->ArgNames({"settled", "caller"})->ArgsProduct({{0, 1}, {0, 1}});

// The floating-point state guard alone: under the state the arithmetic
// needs (caller 0: one read of the control register) and under another
// (caller 1, rounding toward zero: read, write, and the caller's put back).
void BM_SurfaceArithmeticState(benchmark::State& state) {
  if (state.range(0) != 0) std::fesetround(FE_TOWARDZERO);
  for (auto _ : state) {
    const SurfaceArithmeticState guard;
    benchmark::ClobberMemory();
  }
  std::fesetround(FE_TONEAREST);
}
BENCHMARK(BM_SurfaceArithmeticState)->ArgName("caller")->Arg(0)->Arg(1);

void BM_BuildSurface(benchmark::State& state) {
  for (auto _ : state) {
    ResetSurfaceModel();
    BuildSurface();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildSurface);

// One frame's DrawSurface, with the clock moving 1 ms a frame: a wave step
// every 21 frames and a caption every 2000, as at 1000 frames a second.
// Over a long measurement most wave steps are of the settled surface.
void BM_DrawSurface(benchmark::State& state) {
  using tolvane::platform::ScriptedBackend;
  ResetSurfaceModel();
  ScriptedBackend backend;
  tolvane::platform::SetBackend(&backend);
  tolvane::test::ResetProgramState();
  Application->CreateForm(&FormMain);
  const long drawsBefore = tolvane::bench::drawCalls;
  for (auto _ : state) {
    backend.now += 1;
    FormMain->DrawSurface();
  }
  state.counters["draws"] = benchmark::Counter(static_cast<double>(tolvane::bench::drawCalls - drawsBefore),
                                               benchmark::Counter::kAvgIterations);
  tolvane::test::ResetProgramState();
  tolvane::platform::SetBackend(nullptr);
}
BENCHMARK(BM_DrawSurface)->Name(TOLVANE_DRAW_NAME);

}  // namespace

BENCHMARK_MAIN();
