// The decimal separator of the user's locale, under environment settings
// made (and undone) by the test.

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "platform/vcl/floattext.h"
#include "tests/support/needs.h"

namespace {

using tolvane::platform::LocaleDecimalSeparator;

constexpr const char* kGerman = "de_DE.UTF-8";

// The expected results follow one precedence: LC_ALL, then LC_NUMERIC, then LANG, where an empty
// value counts as unset and the first non-empty one decides, even if it names an unknown locale.
struct Row {
  const char* name;        // test name suffix
  const char* lc_all;      // nullptr: unset; "": set but empty
  const char* lc_numeric;
  const char* lang;
  char expected;
  bool needs_german;       // skipped where de_DE.UTF-8 is not installed (failed in CI)
};

// Rows that expect '.' over a German variable still need the German locale: without it the answer
// would be '.' whichever variable won. In LcNumericCOverLangGerman the empty LC_ALL is passed
// over, "C" decides, and LANG must not turn the result into ','.
const Row kRows[] = {
    {"NothingSet", nullptr, nullptr, nullptr, '.', false},
    {"AllEmpty", "", "", "", '.', false},
    {"LangC", nullptr, nullptr, "C", '.', false},
    {"LangPosix", nullptr, nullptr, "POSIX", '.', false},
    {"LangCUtf8", nullptr, nullptr, "C.UTF-8", '.', false},
    {"LangGerman", nullptr, nullptr, kGerman, ',', true},
    {"LangUnknown", nullptr, nullptr, "xx_YY.NOSUCH", '.', false},
    {"LcAllGermanOverLangC", kGerman, nullptr, "C", ',', true},
    {"LcAllCOverLangGerman", "C", nullptr, kGerman, '.', true},
    {"LcAllOverLcNumeric", "C", kGerman, kGerman, '.', true},
    {"LcAllUnknownOverLangGerman", "xx_YY.NOSUCH", nullptr, kGerman, '.', true},
    {"LcNumericGermanWhenLcAllEmpty", "", kGerman, "C", ',', true},
    {"LcNumericGermanWhenLcAllUnset", nullptr, kGerman, "C", ',', true},
    {"LcNumericCOverLangGerman", "", "C", kGerman, '.', true},
    {"LangGermanWhenOthersEmpty", "", "", kGerman, ',', true},
};

// googletest finds this by argument-dependent lookup and shows the row in its messages, keeping
// unset apart from "".
void PrintTo(const Row& row, std::ostream* os) {
  auto show = [](const char* value) {
    return value ? "\"" + std::string(value) + "\"" : std::string("unset");
  };
  *os << "LC_ALL=" << show(row.lc_all) << " LC_NUMERIC=" << show(row.lc_numeric)
      << " LANG=" << show(row.lang);
}

// newlocale builds a separate locale object and returns zero if the system lacks it, so probing
// leaves the process's locale alone.
bool GermanInstalled() {
  locale_t locale = newlocale(LC_NUMERIC_MASK, kGerman, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}

class LocaleSeparator : public ::testing::TestWithParam<Row> {
 protected:
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_NUMERIC", "LANG"};

  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kVariables[i]);
      // Copied, because a later setenv or unsetenv may invalidate getenv's pointer; nullopt
      // records that the variable was unset.
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }

  // Also runs after a skip or a failed assertion, so no row's settings reach the next test.
  void TearDown() override {
    for (int i = 0; i < 3; ++i) Set(kVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }

  static void Set(const char* variable, const char* value) {
    if (value == nullptr) {
      ASSERT_EQ(unsetenv(variable), 0);
    } else {
      ASSERT_EQ(setenv(variable, value, 1), 0);
    }
  }

 private:
  std::optional<std::string> saved_[3];
};

TEST_P(LocaleSeparator, FromEnvironment) {
  const Row& row = GetParam();
  if (row.needs_german && !GermanInstalled()) {
    TOLVANE_SKIP_UNLESS_CI(kGerman << " is not generated (root generates it: bash tools/german-locale.sh)");
  }
  // A null argument only queries; this is the baseline for the check after the calls.
  ASSERT_STREQ(setlocale(LC_ALL, nullptr), "C");

  Set("LC_ALL", row.lc_all);
  Set("LC_NUMERIC", row.lc_numeric);
  Set("LANG", row.lang);
  EXPECT_EQ(LocaleDecimalSeparator(), row.expected);
  // Catches a result that depends on state left by the first call.
  EXPECT_EQ(LocaleDecimalSeparator(), row.expected) << "second call";

  // The process's own locale is untouched.
  EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
  char buf[16];
  // printf formatting follows the calling thread's locale too, which the setlocale query does not
  // show; under German this would give "0,5".
  std::snprintf(buf, sizeof buf, "%.1f", 0.5);
  EXPECT_STREQ(buf, "0.5");
}

INSTANTIATE_TEST_SUITE_P(Table, LocaleSeparator, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
