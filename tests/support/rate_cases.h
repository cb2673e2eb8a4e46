// Frame counts and intervals whose rate a plain double division rounds to
// another double than the x87's 80-bit extended precision does, with the
// x87's result, the plain result and the caption texts of both. The texts
// are the doubles' exact decimal values rounded half up to 15 digits. Read
// by the frame-rate arithmetic test (the bits and the texts) and by the
// pacing test (the caption the program shows).
#pragma once

#include <cstdint>

namespace tolvane::test {

struct RateCase {
  std::uint32_t frames;
  std::uint32_t elapsed;  // ms
  double extended;        // the x87's 1000.0L * frames / elapsed, stored as double
  double plain;           // 1000.0 * frames / elapsed in double
  const char* text;       // FloatToStr of `extended`: the caption after "FPS: "
  const char* plainText;  // FloatToStr of `plain`
};

inline constexpr RateCase kRateCases[] = {
    // Captions that differ in the last digit of the 15 shown.
    {10113, 2051, 0x1.342c3f6838eaap+12, 0x1.342c3f6838eabp+12, "4930.76548025353", "4930.76548025354"},
    {10397, 2051, 0x1.3cd3c097c7156p+12, 0x1.3cd3c097c7155p+12, "5069.23451974647", "5069.23451974646"},
    {12164, 2051, 0x1.72ac3f6838eaap+12, 0x1.72ac3f6838eabp+12, "5930.76548025353", "5930.76548025354"},
    {16550, 2051, 0x1.f853c097c7156p+12, 0x1.f853c097c7155p+12, "8069.23451974647", "8069.23451974646"},
    {2044, 2059, 0x1.f05b822d021d2p+9, 0x1.f05b822d021d1p+9, "992.714910150559", "992.714910150558"},
    {1794, 2063, 0x1.b2cdbe3b50c88p+9, 0x1.b2cdbe3b50c89p+9, "869.607367910809", "869.60736791081"},
    {8500, 2067, 0x1.0103d6e1a810ep+12, 0x1.0103d6e1a810dp+12, "4112.23996129657", "4112.23996129656"},
    {10103, 2067, 0x1.317c291e57ef2p+12, 0x1.317c291e57ef3p+12, "4887.76003870343", "4887.76003870344"},
    // The same text, another double.
    {3041, 2051, 0x1.72ac3f6838eaap+10, 0x1.72ac3f6838eabp+10, "1482.69137006338", "1482.69137006338"},
    {22277, 2051, 0x1.536c3f6838eaap+13, 0x1.536c3f6838eabp+13, "10861.5309605071", "10861.5309605071"},
    // Counts near 2^24, where a float stops counting, and the longest
    // intervals.
    {16776630, 498726242, 0x1.0d1c94d8d322cp+5, 0x1.0d1c94d8d322bp+5, "33.6389557780679", "33.6389557780679"},
    {16776789, 4294938074u, 0x1.f3fd9cf5278a8p+1, 0x1.f3fd9cf5278a7p+1, "3.90617715807374", "3.90617715807373"},
    {16776721, 4294950041u, 0x1.f3fcbcd8501cap+1, 0x1.f3fcbcd8501c9p+1, "3.9061504417625", "3.9061504417625"},
};

}  // namespace tolvane::test
