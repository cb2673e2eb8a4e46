// What the Win32 stand-in needs of the window system beyond the class
// library's part of the seam (backend.h): windows with a GL visual, GL
// contexts and buffer swaps, the cursor, the scheduling priority and the
// window icon.
//
// Only the Linux stand-in (platform/win32/stand_in.cpp) calls these; on
// Windows the program's WGL, cursor and priority calls are the system's
// own, and the native backend implements backend.h alone.
#pragma once

#include <string>

#include "platform/backends/backend.h"

namespace tolvane::platform {

struct IconImage;

// An opaque GL context of the backend.
using BackendContext = struct BackendContextTag*;

struct GlFormat {
  bool doubleBuffer = true;
  int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 0;
  int depthBits = 32;
  int stencilBits = 0;
  int accumBits = 0;
};

class StandInBackend : public Backend {
 public:
  // Creates a hidden window as CreateWindow does, with a visual that
  // follows `gl`; nullptr (with `error` set) when the system has no such
  // visual.
  virtual BackendWindow CreateGlWindow(const WindowSpec& desc, const GlFormat& gl, std::string* error) = 0;
  virtual void SetIcon(BackendWindow window, const IconImage& icon) = 0;

  // GL contexts for windows made by CreateGlWindow. nullptr on failure.
  virtual BackendContext CreateContext(BackendWindow window) = 0;
  // (nullptr, nullptr) leaves the thread without a current context.
  virtual bool MakeCurrent(BackendWindow window, BackendContext context) = 0;
  virtual void DeleteContext(BackendContext context) = 0;
  virtual void SwapWindow(BackendWindow window) = 0;

  virtual void SetCursorVisible(bool visible) = 0;
  // Raises the process's scheduling priority; false when the OS refuses.
  virtual bool RaisePriority() = 0;
};

// The backend in use, as the stand-in sees it: the one SetBackend
// installed, which must implement this part too.
StandInBackend& CurrentStandInBackend();

}  // namespace tolvane::platform
