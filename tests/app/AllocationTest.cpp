// Frames do not allocate: 10,000 idle frames through the real message loop
// on the scripted backend, the clock 1 ms further for each, so that wave
// steps (every 21 ms) and caption updates (every 2000 ms) come up as they
// do in a real run. Only the caption updates may allocate.
#include <cstdint>
#include <vector>

#include "tests/app/AllocationCounter.h"
#include "tests/app/ShellFixture.h"

namespace shelltest {
namespace {

// A caption update builds a few temporary strings (the number's text, the
// caption, its UTF-8 form for the window system) and the scripted backend
// logs the new title: 14 allocations and releases in all, 2 more when the
// log's vector grows.
constexpr std::uint64_t kCaptionUpdateBound = 16;

TEST_F(ShellTest, FramesDoNotAllocateExceptForTheCaptionUpdate) {
  constexpr int kFrames = 10000;
  // Frame j is the idle frame after the j-th time the queue was found empty.
  std::vector<std::uint64_t> perFrame(kFrames);  // allocator calls
  std::vector<char> reported(kFrames, 0), stepped(kFrames, 0);
  std::vector<std::size_t> glCalls(kFrames, 0);
  std::uint64_t mark = 0;
  DWORD lastWave = 0;

  // Between two visits here lies exactly one idle frame and the loop's way
  // back to an empty queue; nothing here allocates.
  RunToClose(kFrames, [&](int k) {
    const std::uint64_t now = alloccount::Calls();
    if (k > 0) {
      perFrame[k - 1] = now - mark;
      reported[k - 1] = FrameCount == 0.0f;
      stepped[k - 1] = LastWaveTick != lastWave;
      glCalls[k - 1] = gl::Count() + gl::Dropped();
    }
    lastWave = LastWaveTick;
    gl::Clear();
    backend.now += 1;
    mark = alloccount::Calls();
  });

  int reports = 0, steps = 0, failures = 0;
  for (int j = 0; j < kFrames; ++j) {
    EXPECT_EQ(glCalls[j], 5u + kDrawCallsPerFrame) << "frame " << j;
    steps += stepped[j];
    if (reported[j]) {
      ++reports;
      EXPECT_GT(perFrame[j], 0u) << "frame " << j << " updated the caption";
      EXPECT_LE(perFrame[j], kCaptionUpdateBound) << "frame " << j;
    } else if (perFrame[j] != 0 && ++failures <= 5) {
      ADD_FAILURE() << "frame " << j << " made " << perFrame[j] << " allocator calls";
    }
  }
  EXPECT_EQ(failures, 0) << "frames that allocated without a caption update";
  // Frame j is drawn at j + 1 ms: reports at 2000, 4000, ..., 10000 ms, wave
  // steps every 21 ms.
  EXPECT_EQ(reports, kFrames / 2000);
  EXPECT_EQ(steps, kFrames / 21);
  EXPECT_EQ(ActiveRings, 60);
}

}  // namespace
}  // namespace shelltest
