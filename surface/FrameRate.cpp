#include "surface/FrameRate.h"

#include <cmath>

#include "surface/ExactArithmetic.h"

static_assert(RateFactor == 1000.0f, "FrameRate scales the frame count by a whole factor of 10 bits");

double FrameRate(float frameCount, uint32_t elapsed) {
  // The frame count is a whole number in the program, but any finite
  // positive float is n x 2^k with a whole n below 2^24; scaling by 2^k
  // commutes with both roundings of the quotient, whose exponent stays far
  // inside the range of double.
  if (elapsed == 0 || frameCount == 0.0f || !std::isfinite(frameCount)) {
    // Zeros, infinities and NaNs come out of a plain division exactly.
    return static_cast<double>(RateFactor) * static_cast<double>(frameCount) / elapsed;
  }
  if (frameCount < 0.0f) return -FrameRate(-frameCount, elapsed);
  int exponent = 0;
  const double significand = std::frexp(static_cast<double>(frameCount), &exponent);  // [0.5, 1)
  const auto whole = static_cast<uint64_t>(std::ldexp(significand, 24));
  const uint64_t numerator = static_cast<uint64_t>(RateFactor) * whole;
  return std::ldexp(ExtendedQuotient(numerator, elapsed), exponent - 24);
}
