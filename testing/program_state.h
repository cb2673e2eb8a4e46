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
#include "platform/win32/window_records.h"
#include "testing/surface_state.h"

namespace tolvane::test {

inline void ResetProgramState() {
  Application->~TApplication();  // destroys the forms
  new (Application) TApplication();
  while (platform::CursorDisplayCount() < 0) ShowCursor(TRUE);
  while (platform::CursorDisplayCount() > 0) ShowCursor(FALSE);
  FormMain = nullptr;
  Form1 = nullptr;
  ResetSurfaceModel();
  Pacing = {};
  for (double& c : Center) c = 0.0;
}

}  // namespace tolvane::test
