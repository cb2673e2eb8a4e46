// Under a real window manager (openbox) as well as with none: the window
// manager draws the frame, so the program asks for its client area's own
// position, where the form's classic frame would put it, (262, 215); and a
// resize made through the window manager is drawn at the new size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_session.h"
#include "tests/support/needs.h"

namespace tolvane::e2e {
namespace {

bool openboxInstalled() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
    if (::access((std::string(dir) + "openbox").c_str(), X_OK) == 0) return true;
  }
  return false;
}

// openbox on the session's display, running until the end of the test.
std::unique_ptr<Process> startOpenbox(Session& s) {
  ProcessOptions options = programEnvironment(s.display());
  return std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"}, options);
}

// The window manager is up once it has made its check window, titled
// "Openbox".
bool waitForWindowManager(XDisplay& x) {
  return x.waitForWindow("Openbox", Millis(10000), true).has_value();
}

// The drawing's horizontal centre in a client area of width x height, from
// its centre `cx0` in the 640 x 480 one: the viewport's middle plus the
// offset scaled by the height (the aspect is the client area's).
double expectedCentre(double cx0, int width, int height) { return width / 2.0 + (cx0 - 320.0) * height / 480.0; }

class UnderAWindowManager : public ::testing::TestWithParam<Variant> {};

TEST_P(UnderAWindowManager, PlacesTheClientAreaAsTheFrameModelSaysAndRendersEachResize) {
  if (!openboxInstalled()) TOLVANE_SKIP_UNLESS_CI("openbox is not installed (tools/bootstrap.sh installs it)");
  Session s(GetParam());
  XDisplay& x = s.x();
  const auto wm = startOpenbox(s);
  ASSERT_TRUE(waitForWindowManager(x)) << "openbox did not start: " << wm->stderrText();
  s.start();
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();

  // openbox puts the client where it was asked to (StaticGravity), not its
  // frame's corner, and draws its frame around it.
  std::optional<Rect> placed;
  waitUntil([&] { return (placed = x.geometry(*main)) == kMainClient; }, kQuickLimit);
  EXPECT_EQ(placed, kMainClient) << "client area at " << toString(placed.value_or(Rect{})) << s.report();
  const Image reference = s.waitForSurface(*main);
  const auto ref = reference.brightBounds(128);
  ASSERT_TRUE(ref) << "nothing drawn at 640x480: " << s.save(reference, "reference");
  const double cx0 = ref->x + ref->width / 2.0;

  // A resize through the window manager: the request goes to openbox,
  // which sizes the window; the program draws at the new size.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{800, 600}, {500, 300}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    x.resize(*main, w, h);
    const double want = expectedCentre(cx0, w, h);
    const Image shot = x.waitForImage(
        *main,
        [&](const Image& image) {
          const auto b = image.brightBounds(128);
          return image.width == w && image.height == h && b && std::abs(b->x + b->width / 2.0 - want) <= 3.0;
        },
        Millis(5000));
    const auto b = shot.brightBounds(128);
    ASSERT_TRUE(b) << "nothing drawn: " << s.save(shot, "resized");
    EXPECT_EQ(shot.width, w);
    EXPECT_EQ(shot.height, h);
    EXPECT_NEAR(b->x + b->width / 2.0, want, 3.0)
        << "the drawing does not follow the new size: " << s.save(shot, "resized");
  }
  x.closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, UnderAWindowManager, ::testing::ValuesIn(bothVariants()),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane::e2e
