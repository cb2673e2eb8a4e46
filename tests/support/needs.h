// What a test needs from the machine and cannot make itself (a generated
// locale, say). Where it is missing the test is skipped on a developer's
// machine, but in CI (the CI variable set and not empty), which installs
// everything the tests need, a missing piece means the test did not run
// where it must: there it fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace tolvane::test {

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace tolvane::test

// Ends the current test: skipped, or failed in CI. `reason` is streamed.
#define TOLVANE_SKIP_UNLESS_CI(reason)                                                       \
  do {                                                                                        \
    if (::tolvane::test::InCi()) {                                                            \
      GTEST_FAIL() << reason << " (CI is set: this test must run here)";                    \
    } else {                                                                                  \
      GTEST_SKIP() << reason;                                                                 \
    }                                                                                         \
  } while (0)
