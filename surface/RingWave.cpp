// The ring wave animation.
//
// Arithmetic: heights and amplitudes are stored as floats. A new height is
// (long double)y +/- (long double)WaveSpeed * (long double)a: the product is
// exact in extended precision (even when the amplitude is subnormal and the
// product is not representable as a float), the sum is rounded to the 64-bit
// significand and then to float when stored. The damped amplitude is the
// exact product Damping x a rounded once to float. The turn tests compare the
// stored floats. No flush-to-zero: subnormal results stay subnormal.
#include "surface/RingWave.h"

#include "surface/SurfaceModel.h"

namespace {

using Ext = long double;

inline float Raised(float y, float a) {
  return static_cast<float>(static_cast<Ext>(y) +
                            static_cast<Ext>(WaveSpeed) * static_cast<Ext>(a));
}

inline float Lowered(float y, float a) {
  return static_cast<float>(static_cast<Ext>(y) -
                            static_cast<Ext>(WaveSpeed) * static_cast<Ext>(a));
}

inline float Damped(float a) {
  return static_cast<float>(static_cast<Ext>(Damping) * static_cast<Ext>(a));
}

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
