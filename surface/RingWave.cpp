// The ring wave animation.
//
// Arithmetic: heights and amplitudes are stored as floats. A new height is
// defined as y +/- WaveSpeed x a evaluated in extended precision and
// rounded to float: the product is exact (even when the amplitude is
// subnormal and the product is not representable as a float), and the sum
// is rounded to the 64-bit significand and then to float. The damped
// amplitude is the exact product Damping x a rounded once to float. The
// turn tests compare the stored floats. No flush-to-zero: subnormal results
// stay subnormal.
//
// The same bits from double arithmetic:
//   - WaveSpeed x a and Damping x a are products of two floats, at most 48
//     bits, exact in double (whose exponent range also holds every product
//     of subnormal floats).
//   - y +/- WaveSpeed x a is a sum of two numbers of 24 bits. Rounding
//     first to 53 bits, like rounding first to 64, gives the float nearest
//     to the exact sum: a first rounding to at least 2 x 24 + 2 bits never
//     changes the second (this also holds where the exact sum is wider
//     than a double, and in the subnormal range, where the exact sum of
//     two multiples of 2^-151 needs no first rounding at all).
// Where double arithmetic is itself evaluated on the x87
// (TOLVANE_EXTENDED_EVALUATION), the extended sum is formed as written.
// Double arithmetic is also the fast form on x86-64: once the surface has
// settled, every height is subnormal, and x87 arithmetic on subnormals runs
// in microcode, about 150 times slower.
#include "surface/RingWave.h"

#include "surface/FloatingPointState.h"
#include "surface/SurfaceModel.h"

namespace {

// A height moved by WaveSpeed x a up (direction > 0) or down: the exact sum
// rounded to a 64-bit significand, then to float.
inline float MovedHeight(float y, float a, int direction) {
#if TOLVANE_EXTENDED_EVALUATION
  using Ext = long double;
  const Ext step = static_cast<Ext>(WaveSpeed) * static_cast<Ext>(a);
  return static_cast<float>(direction > 0 ? static_cast<Ext>(y) + step : static_cast<Ext>(y) - step);
#else
  const double step = static_cast<double>(WaveSpeed) * static_cast<double>(a);
  return static_cast<float>(direction > 0 ? static_cast<double>(y) + step : static_cast<double>(y) - step);
#endif
}

inline float Raised(float y, float a) { return MovedHeight(y, a, +1); }
inline float Lowered(float y, float a) { return MovedHeight(y, a, -1); }

// The exact product of two floats fits in a double, so rounding it once to
// float is the extended-precision result.
inline float Damped(float a) { return static_cast<float>(static_cast<double>(Damping) * static_cast<double>(a)); }

}  // namespace

void AdvanceWaves(int32_t ringLimit) {
  // Every wave step under the state its arithmetic needs, whatever the
  // caller (or a library loaded since the last step) has set.
  const SurfaceArithmeticState state;
  for (int32_t i = 0;; ++i) {
    // Stop tests, in this order; no other bound on i: the scan ends at the
    // first ring beyond the limit, or at the 0 after the last entry.
    const int32_t ring = EntryRing[i];
    if (ring > ringLimit) break;
    if (ring > RingCount) break;
    if (ring <= 0) break;

    float* const y = EntryCoords[i][1];

    // Rising test.
    if (EntryRising[i] == 1) {
      const float h = *y;
      const float a = EntryAmplitude[i];
      if (h >= a) {  // crest
        *y = Lowered(h, a);
        EntryRising[i] = 0;
      } else {
        *y = Raised(h, a);
      }
    }

    // Falling test: not the other branch of the rising test; it also runs on
    // the step that has just found the crest. Height and amplitude are read
    // again from storage.
    if (EntryRising[i] == 0) {
      const float h = *y;
      const float a = EntryAmplitude[i];
      if (-a >= h) {  // trough: move with the undamped amplitude, then damp
        *y = Raised(h, a);
        EntryRising[i] = 1;
        EntryAmplitude[i] = Damped(a);
      } else {
        *y = Lowered(h, a);
      }
    }
  }
}
