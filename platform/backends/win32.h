// The native Windows backend: real windows of a registered window class,
// the thread's message queue, the system message box and the system clock.
// Only in Windows builds. A backend window is the HWND itself.
#pragma once

#include "platform/backends/backend.h"

namespace tolvane::platform {

Backend* Win32Backend();

}  // namespace tolvane::platform
