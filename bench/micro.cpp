// Micro benchmarks of the hot paths: the wave step over the whole model,
// the surface build, and the CPU side of one DrawSurface call (on the
// recording GL seam, so the driver's work is not in the figure).
#include <benchmark/benchmark.h>

#include "app/FramePacing.h"
#include "app/Tolvane.h"
#include "platform/backends/backend.h"
#include "platform/backends/scripted.h"
#include "surface/RingWave.h"
#include "surface/SurfaceModel.h"
#include "testing/gl_recorder.h"
#include "testing/program_state.h"
#include "testing/surface_state.h"

namespace {

// The wave step over all 900 entries, in the first 2000 steps of the motion
// (normal floats) and after step 4000, when every height and amplitude has
// settled in the subnormal range, where x87 arithmetic is much slower.
void BM_StepWavesAllRings(benchmark::State& state) {
  const bool settled = state.range(0) != 0;
  auto start = [settled] {
    ResetSurfaceModel();
    BuildSurface();
    if (settled) {
      for (int i = 0; i < 4000; ++i) AdvanceWaves(RingCount);
    }
  };
  start();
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
  state.SetItemsProcessed(state.iterations() * VertexCount);
}
BENCHMARK(BM_StepWavesAllRings)->ArgName("settled")->Arg(0)->Arg(1);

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
  Application->CreateForm(&FormMain);
  for (auto _ : state) {
    backend.now += 1;
    FormMain->DrawSurface();
    tolvane::test::gl::Clear();
  }
  tolvane::test::ResetProgramState();
  tolvane::platform::SetBackend(nullptr);
}
BENCHMARK(BM_DrawSurface)->Name(TOLVANE_DRAW_NAME);

}  // namespace

BENCHMARK_MAIN();
