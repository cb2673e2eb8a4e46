// The ring wave animation: one wave step over the entries of
// the active rings of the SurfaceModel.
#pragma once

#include <cstdint>

// Makes one wave step with ring limit ringLimit: for every entry of rings 1
// to ringLimit (the scan stops at the first entry whose ring is greater than
// ringLimit or than RingCount, or is 0 or less), moves the entry's height by
// WaveSpeed x its amplitude, turning at plus and minus the amplitude and
// damping the amplitude at each bottom turn. A limit of 0 or less changes
// nothing. The form's StepWaves(int) is a thin wrapper around this.
void AdvanceWaves(int32_t ringLimit);
