// Shared pieces of the layer's implementation; not for the program's code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/vcl.h"
#include "platform/win32.h"

#if !defined(_WIN32)
// The window record behind an HWND. Its one device context lives inside it.
struct HDC__ {
  HWND__* window;
};

struct HWND__ {
  TForm* form = nullptr;
  tolvane::platform::BackendWindow window = nullptr;
  tolvane::platform::WindowSpec desc;
  HDC__ dc{this};
  int probedFormat = 0;  // format the current window was made with
  int pixelFormat = 0;   // format set by SetPixelFormat; 0 while none
};

struct HGLRC__ {
  tolvane::platform::BackendContext context;
  HWND__* window;
};
#endif

namespace tolvane::platform {

// Windows-1251 <-> UTF-8. Bytes with no character in the code page (0x98)
// and characters outside it become '?'.
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text, bool* exact = nullptr);

// The window's record, made hidden; throws EOSError when it cannot be.
HWND CreateWindowRecord(TForm* form, const WindowSpec& desc);
void DestroyWindowRecord(HWND window);
// The backend's window behind a window handle.
BackendWindow BackendWindowOf(HWND window);
// The form a backend window belongs to, or nullptr.
TForm* FormOfBackendWindow(BackendWindow window);

// The program's icon, decoded once; null when there is none.
const IconImage* ApplicationIcon();

// Loads a form's resource into it: properties, components, event bindings.
void LoadFormResource(TForm* form, const TFormClass& formClass);

// The cursor display count that ShowCursor keeps (the cursor is hidden
// while it is negative).
int CursorDisplayCount();

// Resets the cursor count and the layer's other process-wide state; for
// tests that run the program several times in one process.
void ResetProcessState();

}  // namespace tolvane::platform
