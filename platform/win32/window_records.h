// What the class library's forms need of this layer beyond the Win32 calls
// themselves: a window for a form, the backend window behind a handle, and
// the cursor display count that ShowCursor keeps.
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

// The cursor display count that ShowCursor keeps (the cursor is hidden
// while it is negative).
int CursorDisplayCount();

}  // namespace tolvane::platform
