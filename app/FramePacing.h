// Frame pacing: the wave clock and the frame-rate interval, both polled from
// the millisecond tick count in every frame.
#pragma once

#include "platform/win32/win32.h"
#include "surface/FrameRate.h"

// The pacing state, all zero at start.
// Calls counted since the last frame-rate report.
extern float FrameCount;
// Tick count read just after the last wave step.
extern DWORD LastWaveTick;
// Start of the current frame-rate interval.
extern DWORD FpsStartTick;
// Tick count read for the frame-rate test of the current call.
extern DWORD FpsNowTick;

// A wave step is due once this many milliseconds have passed (21 or more).
inline constexpr float WaveThreshold = 20.5f;
// Length of a frame-rate interval, in milliseconds.
inline constexpr unsigned FpsInterval = 2000;
inline constexpr float FrameIncrement = 1.0f;
inline constexpr char CaptionPrefix[] = "FPS: ";
