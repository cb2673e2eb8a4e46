#include "surface/ExactArithmetic.h"

#include <cfenv>
#include <cmath>
#include <cstring>

double ExtendedQuotient(uint64_t numerator, uint32_t denominator) {
  if (numerator == 0) return 0.0;
  const uint64_t d = denominator;
  // Long division, one quotient bit at a time, until the quotient holds 64
  // significant bits: the value is q x 2^exponent plus the remainder r / d
  // of one unit of q. r < d < 2^32, so 2r never overflows.
  uint64_t q = numerator / d;
  uint64_t r = numerator % d;
  int exponent = 0;
  while (q < (uint64_t{1} << 63)) {
    r <<= 1;
    q <<= 1;
    if (r >= d) {
      q |= 1;
      r -= d;
    }
    --exponent;
  }
  // Round to 64 bits: the next quotient bit, and whether anything follows.
  r <<= 1;
  const bool half = r >= d;
  const bool sticky = r != (half ? d : 0);
  if (half && (sticky || (q & 1) != 0)) {
    if (++q == 0) {  // carried out of 64 bits: 2^64
      q = uint64_t{1} << 63;
      ++exponent;
    }
  }
  // Then the 64-bit value to 53 bits, from its own 11 low bits alone.
  const uint64_t low = q & 0x7FF;
  uint64_t m = q >> 11;
  exponent += 11;
  if (low > 0x400 || (low == 0x400 && (m & 1) != 0)) {
    if (++m == (uint64_t{1} << 53)) {
      m >>= 1;
      ++exponent;
    }
  }
  return std::ldexp(static_cast<double>(m), exponent);
}

#if !TOLVANE_EXTENDED_EVALUATION
float NearestFloatToSum(double a, double b) {
  // The double sum and its exact error (Knuth's two-sum): a + b = s + e.
  const double s = a + b;
  const double bv = s - a;
  const double e = (a - (s - bv)) + (b - bv);
  const float f = static_cast<float>(s);
  if (e == 0 || static_cast<double>(f) == s) return f;
  // s lies between f and its neighbour g. Rounding s to float is right
  // unless s is exactly their midpoint (a double: it has 25 bits); then
  // the error says on which side the exact sum lies.
  const float toward = s > static_cast<double>(f) ? std::numeric_limits<float>::infinity()
                                                  : -std::numeric_limits<float>::infinity();
  const float g = std::nextafter(f, toward);
  if (s != (static_cast<double>(f) + static_cast<double>(g)) * 0.5) return f;
  return (e > 0) == (g > f) ? g : f;
}
#endif

namespace {

template <typename T>
bool SameBits(T x, T y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

const char* FloatingPointFault() {
  if (std::fegetround() != FE_TONEAREST) return "floating-point rounding is not set to nearest";
  // Volatile, so that the machine computes these, not the compiler; each
  // result is stored before it is compared, so that it is rounded to double
  // also where expressions are evaluated in extended precision.
  volatile double one = 1.0;
  volatile double halfUlp = 0x1p-53;
  volatile double oddOne = 1.0 + 0x1p-52;
  // The expected results are constants, made by the compiler: computed at
  // run time they would go through the same faulty environment.
  constexpr double kOddSum = 1.0 + 0x1p-51;
  constexpr float kTwiceSmallestFloat = 2.0f * std::numeric_limits<float>::denorm_min();
  constexpr double kTwiceSmallestDouble = 2.0 * std::numeric_limits<double>::denorm_min();
  volatile double evenSum = one + halfUlp;
  volatile double oddSum = oddOne + halfUlp;
  if (evenSum != 1.0 || oddSum != kOddSum)
    return "floating-point rounding is not to nearest with ties to even";

  volatile float smallestFloat = std::numeric_limits<float>::denorm_min();
  volatile double smallestDouble = std::numeric_limits<double>::denorm_min();
  if (smallestFloat == 0.0f || smallestDouble == 0.0)
    return "the floating-point unit reads subnormal numbers as zero";
  volatile float twiceFloat = smallestFloat * 2.0f;
  volatile double twiceDouble = smallestDouble * 2.0;
  if (!SameBits<float>(twiceFloat, kTwiceSmallestFloat) || !SameBits<double>(twiceDouble, kTwiceSmallestDouble))
    return "the floating-point unit flushes subnormal results to zero";

#if TOLVANE_EXTENDED_EVALUATION
  // The x87 has no fused multiply-add; its precision control must give the
  // full 64-bit significand.
  volatile long double wide = 1.0L;
  volatile long double wideSum = wide + 0x1p-63L;
  if (wideSum == 1.0L) return "the x87 precision control is not set to 64 bits";
#else
  // (1 + 2^-27)(1 - 2^-27) = 1 - 2^-54 rounds to 1, so the difference is 0
  // when the product is rounded first, and -2^-54 when it is fused.
  volatile double above = 1.0 + 0x1p-27;
  volatile double below = 1.0 - 0x1p-27;
  if (above * below - one != 0.0)
    return "products are fused with the following sum (the build needs -ffp-contract=off)";
#endif
  return nullptr;
}
