// The caption's rate text: the rate as the program forms it, written in the
// class library's general format.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/vcl/floattext.h"
#include "surface/ExactArithmetic.h"
#include "surface/FrameRate.h"

namespace {

using tolvane::platform::FormatGeneral;

// The caption's rate text, from the rate as the program forms it, for
// counts where a plain double division would show another last digit.
TEST(FormatGeneral, RateTextOfTheExtendedQuotient) {
  struct Case {
    std::uint32_t frames, elapsed;
    const char* text;
    const char* plainText;
  };
  const Case cases[] = {
      {10113, 2051, "4930.76548025353", "4930.76548025354"},
      {10397, 2051, "5069.23451974647", "5069.23451974646"},
      {2044, 2059, "992.714910150559", "992.714910150558"},
      {1794, 2063, "869.607367910809", "869.60736791081"},
      {8500, 2067, "4112.23996129657", "4112.23996129656"},
      {10103, 2067, "4887.76003870343", "4887.76003870344"},
      {120, 2000, "60", "60"},
      {1234, 2016, "612.103174603175", "612.103174603175"},
  };
  for (const Case& c : cases) {
    const float frames = static_cast<float>(c.frames);
    EXPECT_EQ(FormatGeneral(FrameRate(frames, c.elapsed), 15, 0, '.'), c.text) << c.frames << " / " << c.elapsed;
#if !TOLVANE_EXTENDED_EVALUATION  // where double arithmetic is double
    volatile double factor = RateFactor;
    EXPECT_EQ(FormatGeneral(factor * frames / c.elapsed, 15, 0, '.'), c.plainText);
#endif
  }
}

}  // namespace
