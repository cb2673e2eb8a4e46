// The native Windows backend: real windows of a registered window class,
// the thread's message queue, the system message box and the system clock.
// Only in Windows builds. A backend window is the HWND itself.
#pragma once

#include "platform/backend.h"
#include "platform/win32.h"

namespace tolvane::platform {

Backend* Win32Backend();

inline HWND NativeWindow(BackendWindow window) { return reinterpret_cast<HWND>(window); }
inline BackendWindow FromNativeWindow(HWND window) { return reinterpret_cast<BackendWindow>(window); }

}  // namespace tolvane::platform
