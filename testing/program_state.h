// Puts the whole program's process state back to its start values, so that
// tests and benchmarks can run the program several times in one process
// (the program itself runs once and never does this): the forms destroyed
// and the application object made anew, the cursor shown as often as it
// was hidden, the surface model, the pacing and the camera's point looked
// at back to zero. A backend must be installed: destroying the forms
// destroys their windows.
#pragma once

#include <new>

#include "app/Ask.h"
#include "app/FramePacing.h"
#include "app/Tolvane.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/win32.h"
#include "testing/surface_state.h"

namespace tolvane::test {

inline void ResetProgramState() {
  // The program makes its application object in its run (RunProgram);
  // here it is made once for the test process and made anew each time.
  static platform::ApplicationRun run;
  Application->~TApplication();  // destroys the forms
  new (Application) TApplication();
  // ShowCursor returns the new display count: up to 1 at least, then down
  // to 0.
  while (ShowCursor(TRUE) < 1) {
  }
  while (ShowCursor(FALSE) > 0) {
  }
  FormMain = nullptr;
  Form1 = nullptr;
  ResetSurfaceModel();
  FrameCount = 0.0f;
  LastWaveTick = FpsStartTick = FpsNowTick = 0;
  for (double& c : Center) c = 0.0;
}

}  // namespace tolvane::test
