// The Win32, GDI and WGL calls the program makes, on Linux: the same names
// and results, on top of the window-system backend. A window handle is a
// record of ours holding the backend's window, its one device context and
// its pixel format.
#include "platform/win32/win32.h"

#include <cerrno>  // program_invocation_short_name
#include <cstdint>
#include <string>

#include "platform/backends/backend.h"
#include "platform/backends/stand_in.h"
#include "platform/resources/ico.h"
#include "platform/resources/resources.h"
#include "platform/win32/encoding.h"
#include "platform/win32/window_records.h"

// The window record behind an HWND. Its one device context lives inside it.
struct HDC__ {
  HWND__* window;
};

struct HWND__ {
  tolvane::platform::BackendWindow window = nullptr;
  tolvane::platform::WindowSpec desc;
  HDC__ dc{this};
  int chosenFormat = 0;  // what ChoosePixelFormat found and made the window with
  int pixelFormat = 0;   // format set by SetPixelFormat; 0 while none
};

struct HGLRC__ {
  tolvane::platform::BackendContext context;
  HWND__* window;
};

namespace tolvane::platform {
namespace {

int gCursorCount = 0;

// The program's icon, decoded once; null when there is none.
const IconImage* ApplicationIcon() {
  static IconImage icon;
  static const bool ok = [] {
    Resource resource = FindResource("MAINICON");
    return !resource.data.empty() &&
           DecodeIco(reinterpret_cast<const unsigned char*>(resource.data.data()), resource.data.size(), icon);
  }();
  return ok ? &icon : nullptr;
}

// The descriptor's GL format with depth `depthBits`. Colour bits given only
// as a total are shared out between red, green and blue (24: 8, 8, 8; 16:
// 5, 6, 5).
GlFormat FormatOf(const PIXELFORMATDESCRIPTOR& pfd, int depthBits) {
  GlFormat format;
  if (pfd.cRedBits != 0 || pfd.cGreenBits != 0 || pfd.cBlueBits != 0) {
    format.redBits = pfd.cRedBits;
    format.greenBits = pfd.cGreenBits;
    format.blueBits = pfd.cBlueBits;
  } else {
    format.redBits = format.blueBits = pfd.cColorBits / 3;
    format.greenBits = pfd.cColorBits - 2 * (pfd.cColorBits / 3);
  }
  format.alphaBits = pfd.cAlphaBits;
  format.depthBits = depthBits;
  format.stencilBits = pfd.cStencilBits;
  format.accumBits = pfd.cAccumBits;
  format.doubleBuffer = (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0;
  return format;
}

// Re-creates the still hidden window with `format`; false, with `error`
// set, when the system has no such visual.
bool RecreateWithFormat(HWND window, const GlFormat& format, std::string* error) {
  BackendWindow made = CurrentStandInBackend().CreateGlWindow(window->desc, format, error);
  if (made == nullptr) return false;
  if (const IconImage* icon = ApplicationIcon()) CurrentStandInBackend().SetIcon(made, *icon);
  CurrentBackend().DestroyWindow(window->window);
  window->window = made;
  return true;
}

}  // namespace

HWND CreateWindowRecord(const WindowSpec& desc, std::string* error) {
  BackendWindow made = CurrentBackend().CreateWindow(desc, error);
  if (made == nullptr) return nullptr;
  if (const IconImage* icon = ApplicationIcon()) CurrentStandInBackend().SetIcon(made, *icon);
  HWND window = new HWND__;
  window->window = made;
  window->desc = desc;
  return window;
}

void DestroyWindowRecord(HWND window) {
  CurrentBackend().DestroyWindow(window->window);
  delete window;
}

BackendWindow BackendWindowOf(HWND window) { return window->window; }

}  // namespace tolvane::platform

using tolvane::platform::CurrentBackend;
using tolvane::platform::CurrentStandInBackend;

DWORD WINAPI GetTickCount() { return CurrentBackend().Ticks(); }

HANDLE WINAPI GetCurrentProcess() {
  // The pseudo handle that always means "this process".
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

BOOL WINAPI SetPriorityClass(HANDLE process, DWORD priorityClass) {
  if (process != GetCurrentProcess()) return FALSE;
  if (priorityClass != HIGH_PRIORITY_CLASS) return FALSE;  // the only class the program asks for
  return CurrentStandInBackend().RaisePriority() ? TRUE : FALSE;
}

int WINAPI ShowCursor(BOOL show) {
  int& count = tolvane::platform::gCursorCount;
  count += show ? 1 : -1;
  CurrentStandInBackend().SetCursorVisible(count >= 0);
  return count;
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  using tolvane::platform::Cp1251ToUtf8;
  const auto kind = (type & MB_ICONERROR) != 0 ? tolvane::platform::MessageBoxKind::Error
                                                 : tolvane::platform::MessageBoxKind::Plain;
  CurrentBackend().ShowMessageBox(kind, Cp1251ToUtf8(caption ? caption : "Error").c_str(),
                                  Cp1251ToUtf8(text ? text : "").c_str());
  return IDOK;
}

HDC WINAPI GetDC(HWND window) { return window != nullptr ? &window->dc : nullptr; }

// The formats on offer for a descriptor are its own with the depth it asks
// for and, where that is more, with 24 and then 16 depth bits: format 1, 2
// and 3. The first the system can give becomes the window's (the window is
// made anew with it, still hidden), so SetPixelFormat has nothing left to
// do. On Windows the format is the system's choice too.
int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) {
  using namespace tolvane::platform;
  if (dc == nullptr || pfd == nullptr) return 0;
  if (pfd->nSize != sizeof(PIXELFORMATDESCRIPTOR) || pfd->nVersion != 1) return 0;
  if ((pfd->dwFlags & PFD_SUPPORT_OPENGL) == 0 || (pfd->dwFlags & PFD_DRAW_TO_WINDOW) == 0) return 0;
  if (pfd->iPixelType != PFD_TYPE_RGBA) return 0;
  HWND window = dc->window;
  // The window's format is fixed; the closest one on offer is the one it has.
  if (window->pixelFormat != 0) return window->pixelFormat;
  int depths[3] = {pfd->cDepthBits, 0, 0};
  int count = 1;
  for (int fallback : {24, 16}) {
    if (fallback < depths[count - 1]) depths[count++] = fallback;
  }
  std::string error;
  for (int i = 0; i < count; ++i) {
    if (RecreateWithFormat(window, FormatOf(*pfd, depths[i]), &error)) return window->chosenFormat = i + 1;
  }
  CurrentBackend().WriteMessageLine(program_invocation_short_name, ("no OpenGL window could be made: " + error).c_str());
  return 0;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* /*pfd, as on Windows*/) {
  if (dc == nullptr) return FALSE;
  HWND window = dc->window;
  if (window->pixelFormat != 0) return FALSE;  // set once for the window's life
  // The window was made with the format ChoosePixelFormat found; others
  // were not on offer.
  if (format == 0 || format != window->chosenFormat) return FALSE;
  window->pixelFormat = format;
  return TRUE;
}

BOOL WINAPI SwapBuffers(HDC dc) {
  if (dc == nullptr || dc->window->pixelFormat == 0) return FALSE;
  CurrentStandInBackend().SwapWindow(dc->window->window);
  return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC dc) {
  if (dc == nullptr || dc->window->pixelFormat == 0) return nullptr;
  tolvane::platform::BackendContext context = CurrentStandInBackend().CreateContext(dc->window->window);
  if (context == nullptr) return nullptr;
  return new HGLRC__{context, dc->window};
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
  if (context == nullptr) {
    // No context: leave the thread without one. Succeeds.
    CurrentStandInBackend().MakeCurrent(nullptr, nullptr);
    return TRUE;
  }
  if (dc == nullptr || context->window != dc->window) return FALSE;
  return CurrentStandInBackend().MakeCurrent(dc->window->window, context->context) ? TRUE : FALSE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
  if (context == nullptr) return FALSE;
  CurrentStandInBackend().DeleteContext(context->context);
  delete context;
  return TRUE;
}
