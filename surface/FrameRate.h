// The frame rate of one report: RateFactor x frames / elapsed milliseconds.
#pragma once

#include <cstdint>

// Milliseconds per second, for the rate.
inline constexpr float RateFactor = 1000.0f;

// RateFactor x frameCount / elapsed, formed as in extended precision: the
// product is exact (a float times 1000 needs at most 34 bits), the quotient
// is rounded to a 64-bit significand and then to double.
double FrameRate(float frameCount, uint32_t elapsed);
