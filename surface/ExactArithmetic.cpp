#include "surface/ExactArithmetic.h"

#include "surface/FloatingPointState.h"

#include <cmath>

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

const char* FloatingPointFault() {
#if TOLVANE_EXTENDED_EVALUATION
  // The x87 has no fused multiply-add; its rounding and precision are set
  // around the arithmetic (FloatingPointState.h).
  return nullptr;
#else
  // (1 + 2^-27)(1 - 2^-27) = 1 - 2^-54 rounds to 1, so the difference is 0
  // when the product is rounded first, and -2^-54 when it is fused.
  // Volatile, so that the machine computes this, not the compiler; under
  // the state the arithmetic runs in, since rounding downward would make
  // the difference non-zero too.
  const SurfaceArithmeticState state;
  volatile double one = 1.0;
  volatile double above = 1.0 + 0x1p-27;
  volatile double below = 1.0 - 0x1p-27;
  if (above * below - one != 0.0)
    return "products are fused with the following sum (the build needs -ffp-contract=off)";
  return nullptr;
#endif
}
