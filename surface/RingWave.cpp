// The ring wave animation.
//
// Arithmetic: heights and amplitudes are stored as floats. A new height is
// (long double)y +/- (long double)WaveSpeed * (long double)a: the product is
// exact in extended precision (even when the amplitude is subnormal and the
// product is not representable as a float), the sum is rounded to the 64-bit
// significand and then to float when stored. The damped amplitude is the
// exact product Damping x a rounded once to float. The turn tests compare the
// stored floats. No flush-to-zero: subnormal results stay subnormal.
//
// Speed: once the surface has settled, every height and amplitude is
// subnormal, and x87 arithmetic on subnormals runs in microcode, about 150
// times slower. The same bits come from double arithmetic: WaveSpeed x a is
// exact in double, and for a sum of two 24-bit values, rounding first to 53
// or to 64 bits and then to float both give the correctly rounded float (a
// first rounding to at least 2 x 24 + 2 bits never changes the second). So
// where double arithmetic runs in SSE (FLT_EVAL_METHOD == 0, as on x86-64),
// a height is the double sum rounded to float, at full speed even for
// subnormals; elsewhere the extended sum is formed as written.
#include "surface/RingWave.h"

#include <cfloat>

#include "surface/SurfaceModel.h"

namespace {

using Ext = long double;

}  // namespace

namespace RingWaveDetail {

float ExtendedSum(float y, float a, int direction) {
  const Ext step = static_cast<Ext>(WaveSpeed) * static_cast<Ext>(a);
  return static_cast<float>(direction > 0 ? static_cast<Ext>(y) + step : static_cast<Ext>(y) - step);
}

float MovedHeight(float y, float a, int direction) {
#if FLT_EVAL_METHOD == 0
  const double step = static_cast<double>(WaveSpeed) * static_cast<double>(a);
  return static_cast<float>(direction > 0 ? static_cast<double>(y) + step : static_cast<double>(y) - step);
#else
  return ExtendedSum(y, a, direction);
#endif
}

}  // namespace RingWaveDetail

namespace {

inline float Raised(float y, float a) { return RingWaveDetail::MovedHeight(y, a, +1); }
inline float Lowered(float y, float a) { return RingWaveDetail::MovedHeight(y, a, -1); }

// The exact product of two floats fits in a double, so rounding it once to
// float is the extended-precision result.
inline float Damped(float a) { return static_cast<float>(static_cast<double>(Damping) * static_cast<double>(a)); }

}  // namespace

void AdvanceWaves(int32_t ringLimit) {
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
