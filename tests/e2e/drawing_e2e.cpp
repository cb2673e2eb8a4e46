// What the programs draw: the surface in white on black where the fixed
// camera sees it, moving, and following the window's size, also after the
// window has been pushed around hard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

// Where the surface lies in the 640x480 client area, waves included: the
// grid at rest spans about x 62..561 and y 172..335 (measured), and the
// heights of at most one unit move its outline by up to 8 pixels.
const Rect kSurfaceArea{50, 150, 530, 210};
// Time for the ripple to reach the rim: 60 rings, one more every 21 ms.
constexpr Millis kRippleSpread(1500);

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

void expectSurfacePicture(const Image& image, const Variant& v, const std::string& path) {
  SCOPED_TRACE("picture " + path);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  const long bright = image.countBrighter(128);
  EXPECT_GE(bright, v.minBright);
  EXPECT_LE(bright, v.maxBright);
  const int run = longestBrightRun(image, 128);
  EXPECT_GE(run, v.minLongestRun);
  EXPECT_LE(run, v.maxLongestRun);
  const auto bounds = image.brightBounds(128);
  ASSERT_TRUE(bounds);
  EXPECT_TRUE(inside(*bounds, kSurfaceArea)) << "bright pixels in " << toString(*bounds);
  // The surface fills most of that area: it is seen whole.
  EXPECT_GE(bounds->width, 480) << toString(*bounds);
  EXPECT_GE(bounds->height, 150) << toString(*bounds);
  // White on black, nothing else anywhere, nothing at all outside the area.
  EXPECT_EQ(countNeitherBlackNorWhite(image), 0);
  EXPECT_EQ(countNonBlackOutside(image, kSurfaceArea), 0);
}

class Drawing : public ::testing::TestWithParam<Variant> {};

TEST_P(Drawing, ShowsTheMovingSurfaceInWhiteOnBlack) {
  const Variant& v = GetParam();
  Session s(v);
  XDisplay& x = s.x();
  s.start();
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  std::this_thread::sleep_for(kRippleSpread);

  const Image first = x.capture(*main);
  const std::string firstPath = s.save(first, "first");
  std::this_thread::sleep_for(Millis(500));
  // The waves move on every 21 ms; half a second later the picture differs
  // (looking again a few times only in case the machine stalls).
  const Image later = x.waitForImage(
      *main, [&](const Image& i) { return i.fractionDiffering(first) > 0; }, kQuickLimit);
  const std::string laterPath = s.save(later, "later");
  EXPECT_GT(later.fractionDiffering(first), 0) << "the picture does not move: " << firstPath;

  expectSurfacePicture(first, v, firstPath);
  expectSurfacePicture(later, v, laterPath);
  RecordProperty("bounds", toString(first.brightBounds(128).value_or(Rect{})));
  RecordProperty("bright", std::to_string(first.countBrighter(128)));

  x.closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, Drawing, ::testing::ValuesIn(bothVariants()), variantName);

// ---------------------------------------------------------------------------

class WindowAbuse : public ::testing::TestWithParam<Variant> {};

// The 640x480 picture scaled about the centre by h / 480: the vertical field
// of view is fixed and the aspect follows the window, so the picture keeps
// its proportions and its height follows the client height.
Rect expectedBounds(const Rect& at640x480, int w, int h) {
  const double s = h / 480.0;
  auto map = [s](double v, double centre, double newCentre) { return newCentre + (v - centre) * s; };
  const double x0 = map(at640x480.x, 320, w / 2.0), x1 = map(at640x480.x + at640x480.width, 320, w / 2.0);
  const double y0 = map(at640x480.y, 240, h / 2.0), y1 = map(at640x480.y + at640x480.height, 240, h / 2.0);
  return Rect{int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1 - x0)), int(std::lround(y1 - y0))};
}

bool near(const Rect& got, const Rect& want, int tolX, int tolY) {
  return std::abs(got.x - want.x) <= tolX && std::abs(got.x + got.width - want.x - want.width) <= tolX &&
         std::abs(got.y - want.y) <= tolY && std::abs(got.y + got.height - want.y - want.height) <= tolY;
}

TEST_P(WindowAbuse, KeepsRunningThroughResizeStormAndIconifyAndFollowsTheFinalSize) {
  const Variant& v = GetParam();
  Session s(v);
  XDisplay& x = s.x();
  s.start();
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  std::this_thread::sleep_for(kRippleSpread);
  const Image reference = x.capture(*main);
  const auto ref = reference.brightBounds(128);
  ASSERT_TRUE(ref) << "nothing drawn at 640x480: " << s.save(reference, "reference");

  auto captionChanges = [&] {
    const std::string before = x.title(*main);
    return x.waitForTitle(*main, [&](const std::string& t) { return t != before && isRateCaption(t, '.'); },
                          kReportLimit)
        .has_value();
  };

  // A storm of sizes, each request right after the other, down to one
  // pixel in either direction, odd sizes and sizes beyond the screen.
  const std::vector<std::pair<int, int>> storm = {
      {1, 1},     {2, 1},    {1, 2},    {1, 480},  {640, 1}, {3, 7},     {7, 3},    {13, 1000},
      {1000, 13}, {999, 1},  {1, 999},  {17, 17},  {320, 1}, {1, 240},   {2, 2},    {1279, 1023},
      {1920, 1200}, {5, 640}, {640, 5}, {333, 111}, {111, 333}, {1, 1},  {639, 479}, {641, 481},
      {64, 48},   {2, 3},    {3, 2},    {100, 1},  {1, 100}, {800, 600}, {1, 1},    {47, 11}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& [w, h] : storm) x.resize(*main, w, h);
    ASSERT_TRUE(s.program().running()) << "died in the resize storm" << s.report();
  }
  // Some sizes held long enough to be drawn at.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {1, 300}, {300, 1}}) {
    x.resize(*main, w, h);
    EXPECT_TRUE(captionChanges())
        << "no new frame-rate report at " << w << "x" << h << s.report();
  }

  // Iconified: the program goes on (its caption still changes); it may be
  // resized meanwhile; then it is mapped again.
  x.iconify(*main);
  EXPECT_TRUE(captionChanges()) << "no new report while iconified" << s.report();
  x.resize(*main, 50, 50);
  x.resize(*main, 700, 10);
  x.map(*main);
  EXPECT_TRUE(waitUntil([&] { return x.isMapped(*main); }, kQuickLimit));
  EXPECT_TRUE(captionChanges()) << s.report();
  ASSERT_TRUE(s.program().running()) << s.report();

  // Then the drawing follows the final sizes: a wide one, and a smaller one
  // of the original shape.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{600, 200}, {400, 300}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    x.resize(*main, w, h);
    ASSERT_EQ(x.geometry(*main).value_or(Rect{}).width, w);
    const Rect want = expectedBounds(*ref, w, h);
    // The outline moves a little with the waves, more up and down.
    const int tolX = 6, tolY = 4 + h / 20;
    std::optional<Rect> got;
    const Image image = x.waitForImage(
        *main,
        [&](const Image& i) {
          got = i.brightBounds(128);
          return i.width == w && i.height == h && got && near(*got, want, tolX, tolY);
        },
        kQuickLimit);
    const std::string path = s.save(image, std::to_string(w) + "x" + std::to_string(h));
    ASSERT_TRUE(got) << "nothing drawn: " << path;
    EXPECT_TRUE(near(*got, want, tolX, tolY))
        << "bright pixels in " << toString(*got) << ", expected about " << toString(want)
        << " (640x480: " << toString(*ref) << "): " << path;
    EXPECT_EQ(countNeitherBlackNorWhite(image), 0) << path;
  }

  x.closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowAbuse, ::testing::ValuesIn(bothVariants()), variantName);

}  // namespace
}  // namespace tolvane::e2e
