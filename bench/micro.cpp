// Micro benchmarks of the hot paths: the wave step over the whole model,
// the surface build, and the CPU side of one DrawSurface call (on the
// recording GL seam, so the driver's work is not in the figure).
#include <benchmark/benchmark.h>

#include "app/Tolvane.h"
#include "platform/backend.h"
#include "platform/internal.h"
#include "platform/scripted_backend.h"
#include "surface/FramePacing.h"
#include "surface/RingWave.h"
#include "surface/SurfaceModel.h"
#include "tests/support/gl_recorder.h"

namespace {

void BM_StepWavesAllRings(benchmark::State& state) {
  ResetSurfaceModel();
  BuildSurface();
  for (auto _ : state) {
    AdvanceWaves(RingCount);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * VertexCount);
}
BENCHMARK(BM_StepWavesAllRings);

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
  tolvane::platform::ResetProcessState();
  FormMain = nullptr;
  tolvane::platform::SetBackend(nullptr);
}
BENCHMARK(BM_DrawSurface)->Name(TOLVANE_DRAW_NAME);

}  // namespace

BENCHMARK_MAIN();
