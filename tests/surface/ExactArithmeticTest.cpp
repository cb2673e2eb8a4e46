// The arithmetic that gives extended-precision results from IEEE single and
// double precision: the rate quotient, the float nearest to a sum, and the
// run-time check of the floating-point environment.
//
// The tables hold results of the x87 (80-bit long double, precision control
// at 64 bits) and run on every CPU. Where long double is that format, the
// comparisons with it also run over millions of cases.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "SurfaceTestSupport.h"
#include "platform/vcl/floattext.h"
#include "surface/ExactArithmetic.h"
#include "surface/FrameRate.h"
#include "tests/support/rate_cases.h"

namespace {

using tolvane::platform::FormatGeneral;

uint64_t DoubleBits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// Where double arithmetic is itself evaluated on the x87, a "plain double
// division" is the extended one: the comparisons with it are made only where
// double arithmetic is double.
constexpr bool kDoubleArithmeticIsDouble = TOLVANE_EXTENDED_EVALUATION == 0;

using tolvane::test::kRateCases;
using tolvane::test::RateCase;

// The rate and its caption text as the x87 gives them, where a plain double
// division gives another double.
TEST(FrameRate, RoundsAsExtendedPrecisionWherePlainDoubleDoesNot) {
  for (const RateCase& c : kRateCases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames in " << c.elapsed << " ms");
    const float frames = static_cast<float>(c.frames);
    EXPECT_EQ(DoubleBits(FrameRate(frames, c.elapsed)), DoubleBits(c.extended));
    EXPECT_EQ(DoubleBits(ExtendedQuotient(uint64_t{1000} * c.frames, c.elapsed)), DoubleBits(c.extended));
    EXPECT_EQ(FormatGeneral(FrameRate(frames, c.elapsed), 15, '.'), c.text);
    EXPECT_EQ(FormatGeneral(c.plain, 15, '.'), c.plainText);
    // The table is worth something only where the two differ.
    EXPECT_NE(DoubleBits(c.plain), DoubleBits(c.extended));
    if (kDoubleArithmeticIsDouble) {
      volatile double factor = 1000.0;
      EXPECT_EQ(DoubleBits(factor * static_cast<double>(frames) / c.elapsed), DoubleBits(c.plain));
    }
  }
}

TEST(FrameRate, ExactQuotientsAndEdges) {
  struct Case {
    float frames;
    uint32_t elapsed;
    double rate;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {120.0f, 2000, 60.0},
      {0.0f, 2000, 0.0},
      {1.0f, 4294967295u, 1000.0 / 4294967295.0},  // a single rounding: 32 bits over 32 bits
      {16777216.0f, 1, 16777216000.0},
      // The quotient's 65th bit is 1 and more bits follow: rounded up to 64
      // bits, then to 53 (a tie there without the bits that follow).
      {289.0f, 2003, 0x1.209130b1e8bd3p+7},
      {16777216.0f, 4294967295u, 0x1.f4000001f4p+1},  // 2^24 x 1000 / (2^32 - 1)
      {0.5f, 1, 500.0},                              // a fraction of a frame
      {std::ldexp(1.0f, -149), 1000, std::ldexp(1.0, -149)},
      {FLT_MAX, 1, 1000.0 * FLT_MAX},
      {-120.0f, 2000, -60.0},
      {std::numeric_limits<float>::infinity(), 2000, inf},
      {5.0f, 0, inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames in " << c.elapsed << " ms");
    EXPECT_EQ(DoubleBits(FrameRate(c.frames, c.elapsed)), DoubleBits(c.rate));
  }
  EXPECT_TRUE(std::signbit(FrameRate(-0.0f, 2000)));
  EXPECT_TRUE(std::isnan(FrameRate(std::numeric_limits<float>::quiet_NaN(), 2000)));
  EXPECT_TRUE(std::isnan(FrameRate(0.0f, 0)));
}

#if !TOLVANE_EXTENDED_EVALUATION
// The float nearest to a sum of two doubles: the exact sum is one that the
// rounded double sum would round to the wrong float, because the double
// sum lands exactly halfway between two floats.
TEST(NearestFloatToSum, RoundsOnceWhereTheDoubleSumIsATie) {
  struct Case {
    const char* what;
    double a, b;
    float nearest;
  };
  const Case cases[] = {
      {"just above a tie, even below", 1.0, 0x1p-24 + 0x1p-60, 1.0f + 0x1p-23f},
      {"just below a tie, even below", 1.0, 0x1p-24 - 0x1p-77, 1.0f},
      {"just above a tie, even above", 1.0 + 0x1p-23, 0x1p-24 + 0x1p-76, 1.0f + 0x1p-22f},
      {"just below a tie, even above", 1.0 + 0x1p-23, 0x1p-24 - 0x1p-77, 1.0f + 0x1p-23f},
      {"negative, just beyond a tie", -1.0, -0x1p-24 - 0x1p-60, -1.0f - 0x1p-23f},
      {"an exact tie, to even", 1.0, 0x1p-24, 1.0f},
      {"an exact tie, to even above", 1.0 + 0x1p-23, 0x1p-24, 1.0f + 0x1p-22f},
      {"no tie", 1.0, 0x1.8p-24 + 0x1p-60, 1.0f + 0x1p-23f},
      {"subnormal, just above a tie", 0x1p-149, 0x1p-150 + 0x1p-202, 0x1p-148f},
      {"subnormal, just below a tie", 0x1p-148, 0x1p-150 - 0x1p-203, 0x1p-148f},
      {"subnormal, just above a tie, odd below", 0x1p-148, 0x1p-150 + 0x1p-202, 0x1.8p-148f},
  };
  int plainDiffers = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Bits(NearestFloatToSum(c.a, c.b)), Bits(c.nearest));
    EXPECT_EQ(Bits(NearestFloatToSum(c.b, c.a)), Bits(c.nearest));
    volatile double a = c.a;
    if (static_cast<float>(a + c.b) != c.nearest) ++plainDiffers;
  }
  EXPECT_EQ(plainDiffers, 4) << "cases that the rounded double sum gets wrong";
}
#endif

#if LDBL_MANT_DIG == 64

// The x87's own results, over many more cases than the tables. The long
// double arithmetic is the reference only with the precision control at
// 64 bits.
TEST(ExtendedReference, PrecisionControlIsAt64Bits) {
  volatile long double one = 1.0L;
  volatile long double tiny = std::ldexp(1.0L, -63);
  EXPECT_NE(one + tiny, one);
}

TEST(ExtendedReference, FrameRateEqualsTheX87Quotient) {
  std::mt19937_64 random(15);
  long plainDiffers = 0;
  auto check = [&plainDiffers](uint32_t frames, uint32_t elapsed) {
    const float f = static_cast<float>(frames);
    const double x87 = static_cast<double>(static_cast<long double>(RateFactor) * f / elapsed);
    const double rate = FrameRate(f, elapsed);
    if (DoubleBits(rate) != DoubleBits(x87)) {
      ADD_FAILURE() << frames << " frames in " << elapsed << " ms: " << rate << " (" << std::hexfloat << rate
                    << "), the x87 gives " << x87 << std::defaultfloat;
      return false;
    }
    if (DoubleBits(1000.0 * static_cast<double>(f) / elapsed) != DoubleBits(x87)) ++plainDiffers;
    return true;
  };
  // Every count up to 40000 over the intervals of a report at 2000 to 2100
  // ms, where the program's rates lie.
  for (uint32_t elapsed = 2000; elapsed <= 2100; ++elapsed)
    for (uint32_t frames = 0; frames <= 40000; ++frames)
      if (!check(frames, elapsed)) return;
  // Any count a float holds and any interval.
  for (int i = 0; i < 1000000; ++i) {
    const uint64_t r = random();
    const auto frames = static_cast<uint32_t>(r % (uint64_t{1} << 24));
    auto elapsed = static_cast<uint32_t>(r >> 32);
    if (i % 3 == 0) elapsed %= 100000;
    if (elapsed == 0) continue;
    if (!check(frames, elapsed)) return;
  }
  if (kDoubleArithmeticIsDouble) {
    EXPECT_GT(plainDiffers, 300) << "cases in which a plain double division differs";
  }
}

TEST(ExtendedReference, ExtendedQuotientOfAnyNumerator) {
  // 2^32 - 1 / (2^32 - 1) carries out of the 64 bits.
  const std::pair<uint64_t, uint32_t> edges[] = {{(uint64_t{1} << 32) * 4294967295u - 1, 4294967295u},
                                                 {~uint64_t{0}, 4294967295u},
                                                 {~uint64_t{0} - 1, 3},
                                                 {uint64_t{1} << 63, 1},
                                                 {(uint64_t{1} << 63) - 1, 4294967295u},
                                                 {1, 4294967295u}};
  for (const auto& [numerator, denominator] : edges) {
    const double x87 = static_cast<double>(static_cast<long double>(numerator) / denominator);
    EXPECT_EQ(DoubleBits(ExtendedQuotient(numerator, denominator)), DoubleBits(x87)) << numerator << " / " << denominator;
  }
  std::mt19937_64 random(64);
  for (int i = 0; i < 1000000; ++i) {
    const uint64_t numerator = random() >> (random() % 64);
    const auto denominator = static_cast<uint32_t>(random() >> (random() % 64)) | 1u;
    const double x87 = static_cast<double>(static_cast<long double>(numerator) / denominator);
    ASSERT_EQ(DoubleBits(ExtendedQuotient(numerator, denominator)), DoubleBits(x87))
        << numerator << " / " << denominator;
  }
}

#if !TOLVANE_EXTENDED_EVALUATION
// Sums of a float and a double of the ring search's kind, whose exact sum
// the 64-bit significand holds, so that the x87 sum rounded to float is the
// nearest float; and float halfway points with a tail.
TEST(ExtendedReference, NearestFloatToSumEqualsTheX87Sum) {
  std::mt19937_64 random(24);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  long ties = 0;
  for (int i = 0; i < 1000000; ++i) {
    // a below 2^(scale + 6), b a multiple of 2^(scale - 53) below 2^scale:
    // their exact sum fits in 61 bits.
    const int scale = static_cast<int>(random() % 20) - 10;
    const float a = static_cast<float>(std::ldexp(unit(random), scale + 6));
    double b = std::ldexp(static_cast<double>(random() >> 11), scale - 53);
    if (i % 2 == 0) {
      // b puts a + b within a few units of 2^-55 a of a float halfway point.
      const float next = std::nextafter(a, std::numeric_limits<float>::infinity());
      const double half = (static_cast<double>(next) - static_cast<double>(a)) * 0.5;
      b = half + std::ldexp(static_cast<double>(static_cast<int>(random() % 7) - 3), std::ilogb(a) - 55);
    }
    const float x87 = static_cast<float>(static_cast<long double>(a) + static_cast<long double>(b));
    const double sum = static_cast<double>(a) + b;
    if (static_cast<float>(sum) != x87) ++ties;
    ASSERT_EQ(Bits(NearestFloatToSum(a, b)), Bits(x87)) << std::hexfloat << a << " + " << b;
  }
  EXPECT_GT(ties, 10000) << "cases in which the double sum rounded to float differs";
}
#endif

#endif  // LDBL_MANT_DIG == 64

TEST(FloatingPointFault, NoneOnThisMachine) { EXPECT_EQ(FloatingPointFault(), nullptr) << FloatingPointFault(); }

}  // namespace
