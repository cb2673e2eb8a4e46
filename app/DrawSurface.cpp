// Drawing the surface, pacing the wave and measuring the frame rate.
#include "app/FramePacing.h"
#include "app/SubmitSurface.h"
#include "app/Tolvane.h"
#include "platform/win32/opengl.h"
#include "surface/RingWave.h"
#include "surface/SurfaceModel.h"

float FrameCount = 0.0f;
DWORD LastWaveTick = 0;
DWORD FpsStartTick = 0;
DWORD FpsNowTick = 0;

void TFormMain::DrawSurface() {
  glVertexPointer(3, GL_FLOAT, 0, &Vertices[0][0]);
  SubmitSurface();

  // Tick differences are taken modulo 2^32, so the counter's wrap needs no
  // care. At most one wave step per call; missed steps are not made up.
  // The difference converts to double exactly (32 bits), 20.5 too, so the
  // comparison is exact, as in extended precision.
  const DWORD sinceWave = GetTickCount() - LastWaveTick;
  if (static_cast<double>(sinceWave) >= static_cast<double>(WaveThreshold)) {
    StepWaves(ActiveRings);
    if (ActiveRings < RingCount) ++ActiveRings;
    LastWaveTick = GetTickCount();
  }

  FrameCount = FrameCount + FrameIncrement;

  FpsNowTick = GetTickCount();
  if (FpsNowTick - FpsStartTick < FpsInterval) return;
  const DWORD elapsed = FpsNowTick - FpsStartTick;
  // The quotient as extended precision rounds it, then rounded to double:
  // a plain double division gives another last digit for some counts.
  FormMain->Caption = CaptionPrefix + FloatToStr(FrameRate(FrameCount, elapsed));
  FrameCount = 0.0f;
  FpsStartTick = GetTickCount();
}

void TFormMain::StepWaves(int RingLimit) { AdvanceWaves(RingLimit); }
