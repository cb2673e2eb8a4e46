// Frame pacing: the wave clock and the frame-rate interval, both polled from
// the millisecond tick count in every frame.
#pragma once

#include "platform/win32/win32.h"
#include "surface/FrameRate.h"

// The pacing state, all zero at start.
struct FramePacingState {
  // Calls counted since the last frame-rate report.
  float FrameCount;
  // Tick count read just after the last wave step.
  DWORD LastWaveTick;
  // Start of the current frame-rate interval.
  DWORD FpsStartTick;
  // Tick count read for the frame-rate test of the current call.
  DWORD FpsNowTick;
};
extern FramePacingState Pacing;

// The program's names for the pacing state.
inline float& FrameCount = Pacing.FrameCount;
inline DWORD& LastWaveTick = Pacing.LastWaveTick;
inline DWORD& FpsStartTick = Pacing.FpsStartTick;
inline DWORD& FpsNowTick = Pacing.FpsNowTick;

// A wave step is due once this many milliseconds have passed (21 or more).
inline constexpr float WaveThreshold = 20.5f;
// Length of a frame-rate interval, in milliseconds.
inline constexpr unsigned FpsInterval = 2000;
inline constexpr float FrameIncrement = 1.0f;
inline constexpr char CaptionPrefix[] = "FPS: ";
