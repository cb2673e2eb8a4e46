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

class Drawing : public ::testing::TestWithParam<Variant> {};

TEST_P(Drawing, ShowsTheMovingSurfaceInWhiteOnBlack) {
  const Variant& v = GetParam();
  Session s(v);
  XDisplay& x = s.x();
  s.start();
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();

  const Image first = s.waitForSurface(*main);
  const std::string firstPath = s.save(first, "first");
  // The waves move on every 21 ms: a later look finds the picture changed.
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

TEST_P(WindowAbuse, KeepsRunningThroughResizeStormAndIconifyAndFollowsTheFinalSize) {
  const Variant& v = GetParam();
  Session s(v);
  XDisplay& x = s.x();
  s.start();
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  const Image reference = s.waitForSurface(*main);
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
