// The frame-rate caption: when it first appears, and its decimal separator,
// which follows the user's locale.
#include <gtest/gtest.h>

#include "program_session.h"
#include "tests/support/needs.h"

namespace tolvane::e2e {
namespace {

struct LocaleCase {
  std::string name;
  std::map<std::string, std::string> env;
  char separator;
  const char* needsLocale;  // skip (fail in CI) unless installed; nullptr: none needed
};

const LocaleCase kLocales[] = {
    {"unset", {}, '.', nullptr},
    {"C", {{"LC_ALL", "C"}}, '.', nullptr},
    {"CUtf8", {{"LC_ALL", "C.UTF-8"}}, '.', nullptr},
    {"unknownLocale", {{"LC_ALL", "xx_YY.UTF-8"}}, '.', nullptr},
    {"germanLcAll", {{"LC_ALL", "de_DE.UTF-8"}}, ',', "de_DE.UTF-8"},
    {"germanLang", {{"LANG", "de_DE.UTF-8"}}, ',', "de_DE.UTF-8"},
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class Caption : public ::testing::TestWithParam<std::tuple<Variant, LocaleCase>> {};

TEST_P(Caption, ReportsTheFrameRateWithTheLocalesSeparator) {
  const auto& [variant, locale] = GetParam();
  if (locale.needsLocale && !localeInstalled(locale.needsLocale))
    TOLVANE_SKIP_UNLESS_CI(locale.needsLocale << " is not generated (root generates it: bash tools/german-locale.sh)");
  Session s(variant);
  XDisplay& x = s.x();
  s.start(Launch::withEnv(locale.env));

  // The first report comes two seconds after the form is built, which is
  // just before its window first exists: two seconds by the program's
  // clock, which a busy machine may take much longer to get through, so
  // the limit only guards against a hang and the time is recorded.
  std::optional<WindowInfo> window;
  waitUntil([&] { return (window = s.mainWindow(true)).has_value() || !s.program().running(); },
            kStartLimit, Millis(5));
  ASSERT_TRUE(window) << s.report();
  const auto seen = Clock::now();
  std::string caption;
  const bool reported = waitUntil(
      [&] {
        auto w = s.mainWindow(true);
        caption = w ? w->title : "";
        return caption.rfind("FPS: ", 0) == 0;
      },
      kReportLimit, Millis(10));
  ASSERT_TRUE(reported) << "no \"FPS: \" caption within " << scaled(kReportLimit).count()
                        << " ms of the window's appearance; caption \""
                        << caption << "\"" << s.report();
  RecordProperty("firstReportMs",
                 std::to_string(std::chrono::duration_cast<Millis>(Clock::now() - seen).count()));

  // A report with a fraction shows the separator; about every other one
  // has none (an even number of frames in exactly 2000 ms), so look at a
  // few.
  std::vector<std::string> captions{caption};
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  for (int i = 0; i < 8 && !hasFraction(captions.back()); ++i) {
    const std::string before = captions.back();
    auto next = x.waitForTitle(*main, [&](const std::string& t) { return t != before; }, kReportLimit);
    ASSERT_TRUE(next) << "the caption stopped changing at \"" << before << "\"" << s.report();
    captions.push_back(*next);
  }
  for (const auto& c : captions)
    EXPECT_TRUE(isRateCaption(c, locale.separator))
        << "\"" << c << "\" is not \"FPS: \" and a number with '" << locale.separator << "'";
  EXPECT_TRUE(hasFraction(captions.back()))
      << "no report with a fraction among " << ::testing::PrintToString(captions);

  x.closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Caption,
    ::testing::Combine(::testing::ValuesIn(bothVariants()), ::testing::ValuesIn(kLocales)),
    [](const ::testing::TestParamInfo<Caption::ParamType>& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace tolvane::e2e
