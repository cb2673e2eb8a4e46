// What the main form does when the window system reports a new size or a
// damaged window.
#include <string>
#include <vector>

#include "tests/app/ShellFixture.h"

namespace shelltest {
namespace {

using ::testing::ElementsAreArray;

// A new client size, reported while the program runs.
struct Resize {
  const char* name;
  int width, height;
  std::vector<std::string> expected;  // the timeline from the event on
  int clientWidth, clientHeight;      // the form's client area afterwards
};

void PrintTo(const Resize& resize, std::ostream* out) { *out << resize.name; }

class Resizes : public ShellTest, public ::testing::WithParamInterface<Resize> {};

TEST_P(Resizes, SetViewportAndProjectionAndRenderAFrame) {
  const Resize& resize = GetParam();
  StartTimeline();
  std::size_t from = 0;
  std::vector<std::string> timeline;
  int swapsBefore = 0, swapsAfter = 0;
  RunToClose(1, [&](int k) {
    if (k == 0) {
      from = backend.log.size();
      swapsBefore = backend.swaps;
      backend.QueueResize(backend.Handle(mainWindow), resize.width, resize.height);
    } else if (k == 1) {
      timeline = LogFrom(from);
      swapsAfter = backend.swaps;
    }
  });
  EXPECT_THAT(timeline, ElementsAreArray(resize.expected));
  // Every FormResize shows its frame.
  const auto frames = std::count(resize.expected.begin(), resize.expected.end(), "gl glFlush()");
  EXPECT_EQ(swapsAfter - swapsBefore, frames);
  EXPECT_EQ(mainWindow->width, resize.clientWidth);
  EXPECT_EQ(mainWindow->height, resize.clientHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Resizes,
    ::testing::Values(
        // Height 0 is raised to 1; the resize that causes runs the handler
        // again at once, with the new size, before the first call goes on
        // with the size read afresh. Aspect 640 / 1.
        Resize{"HeightZero", 640, 0,
               Join({{"SetClientSize 640x1"},
                     ResizeCalls(640, 1, "640"), FrameCalls(),      // the inner call
                     ResizeCalls(640, 1, "640"), FrameCalls()}),    // the outer call
               640, 1},
        // Width 0: the aspect 0 goes to gluPerspective unchanged.
        Resize{"WidthZero", 0, 480, Join({ResizeCalls(0, 480, "0"), FrameCalls()}), 0, 480},
        // The aspect is rounded to single precision: 1/3 as a float.
        Resize{"OneByThree", 1, 3, Join({ResizeCalls(1, 3, "0.3333333432674408"), FrameCalls()}), 1, 3}),
    [](const ::testing::TestParamInfo<Resize>& info) { return std::string(info.param.name); });

// A repaint clears and draws without showing anything, and counts as a
// frame; a wave step due then is made then.
TEST_F(ShellTest, PaintDrawsWithoutSwapAndCountsAsAFrame) {
  std::vector<gl::Call> painted;
  int swapsBefore = 0, swapsAfter = 0;
  float framesBefore = 0, framesAfter = 0;
  int ringsBefore = 0, ringsAfter = 0;
  RunToClose(1, [&](int k) {
    if (k == 0) {
      gl::Clear();
      swapsBefore = backend.swaps;
      framesBefore = FrameCount;
      ringsBefore = ActiveRings;
      backend.now = LastWaveTick + 21;
      backend.QueueExpose(backend.Handle(mainWindow));
    } else if (k == 1) {
      painted = gl::Calls();
      swapsAfter = backend.swaps;
      framesAfter = FrameCount;
      ringsAfter = ActiveRings;
    }
  });
  ASSERT_EQ(painted.size(), 2u + kDrawCallsPerFrame);
  EXPECT_EQ(gl::Format(painted[0]), "glClear(0x4100)");
  EXPECT_STREQ(painted[1].name, "glVertexPointer");
  for (std::size_t i = 2; i < painted.size(); ++i) EXPECT_STREQ(painted[i].name, "glDrawElements");
  EXPECT_EQ(swapsAfter, swapsBefore);
  EXPECT_EQ(framesAfter, framesBefore + 1.0f);
  EXPECT_EQ(ringsAfter, ringsBefore + 1);
}

}  // namespace
}  // namespace shelltest
