// What the class library's forms need of this layer beyond the Win32 calls
// themselves: a window for a form and the backend window behind a handle.
#pragma once

#include <string>

#include "platform/backends/backend.h"
#include "platform/win32/win32.h"

namespace tolvane::platform {

// Makes a window, hidden, with the program's icon. nullptr, with `error`
// set, when the window system cannot make it.
HWND CreateWindowRecord(const WindowSpec& desc, std::string* error);
void DestroyWindowRecord(HWND window);
// The backend's window behind a window handle.
BackendWindow BackendWindowOf(HWND window);

}  // namespace tolvane::platform
