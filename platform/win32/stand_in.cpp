// The Win32, GDI and WGL calls the program makes, on Linux: the same names
// and results, on top of the window-system backend. A window handle is a
// record of ours holding the backend's window, its one device context and
// its pixel format.
#include "platform/win32/win32.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
  int probedFormat = 0;  // format the current window was made with
  int pixelFormat = 0;   // format set by SetPixelFormat; 0 while none
  // What the descriptor asks for beyond buffering and depth (colour,
  // alpha, stencil and accumulation bits): every format is made with it.
  tolvane::platform::GlFormat requested;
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

// The pixel formats this layer offers, 1-based as format indices are, each
// with the colour, alpha, stencil and accumulation bits the descriptor asks
// for. ChoosePixelFormat picks the closest that the system can really give.
struct FormatChoice {
  bool doubleBuffer;
  int depthBits;
};
constexpr FormatChoice kFormats[] = {
    {true, 32}, {true, 24}, {true, 16}, {false, 32}, {false, 24}, {false, 16},
};
constexpr int kFormatCount = static_cast<int>(sizeof kFormats / sizeof kFormats[0]);

GlFormat ToGlFormat(int index, const GlFormat& requested) {
  GlFormat format = requested;
  format.doubleBuffer = kFormats[index - 1].doubleBuffer;
  format.depthBits = kFormats[index - 1].depthBits;
  return format;
}

bool SameBits(const GlFormat& a, const GlFormat& b) {
  return a.redBits == b.redBits && a.greenBits == b.greenBits && a.blueBits == b.blueBits &&
         a.alphaBits == b.alphaBits && a.stencilBits == b.stencilBits && a.accumBits == b.accumBits;
}

// The descriptor's bits beyond buffering and depth. Colour bits given only
// as a total are shared out between red, green and blue (24: 8, 8, 8; 16:
// 5, 6, 5).
GlFormat Requested(const PIXELFORMATDESCRIPTOR& pfd) {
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
  format.stencilBits = pfd.cStencilBits;
  format.accumBits = pfd.cAccumBits;
  return format;
}

// How far format `index` is from what the descriptor asks for; smaller is
// closer. Double buffering weighs more than depth bits.
int Distance(int index, const PIXELFORMATDESCRIPTOR& pfd) {
  const bool wantsDouble = (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0;
  const FormatChoice& choice = kFormats[index - 1];
  int distance = (choice.doubleBuffer != wantsDouble) ? 1000 : 0;
  const int wantDepth = pfd.cDepthBits;
  distance += choice.depthBits >= wantDepth ? (choice.depthBits - wantDepth) : 4 * (wantDepth - choice.depthBits);
  return distance;
}

// Re-creates the still hidden window with the GL format `index`.
bool RecreateWithFormat(HWND window, int index) {
  std::string error;
  BackendWindow made =
      CurrentStandInBackend().CreateGlWindow(window->desc, ToGlFormat(index, window->requested), &error);
  if (made == nullptr) return false;
  if (const IconImage* icon = ApplicationIcon()) CurrentStandInBackend().SetIcon(made, *icon);
  CurrentBackend().DestroyWindow(window->window);
  window->window = made;
  window->probedFormat = index;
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

int CursorDisplayCount() { return gCursorCount; }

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

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) {
  using namespace tolvane::platform;
  if (dc == nullptr || pfd == nullptr) return 0;
  if (pfd->nSize != sizeof(PIXELFORMATDESCRIPTOR) || pfd->nVersion != 1) return 0;
  if ((pfd->dwFlags & PFD_SUPPORT_OPENGL) == 0 || (pfd->dwFlags & PFD_DRAW_TO_WINDOW) == 0) return 0;
  if (pfd->iPixelType != PFD_TYPE_RGBA) return 0;
  HWND window = dc->window;
  if (window->pixelFormat != 0) {
    // The window's format is fixed; the closest one on offer is the one it has.
    return window->pixelFormat;
  }
  const GlFormat requested = Requested(*pfd);
  if (window->probedFormat != 0 && !SameBits(requested, window->requested)) {
    window->probedFormat = 0;  // made for other bits
  }
  window->requested = requested;
  // Try the formats from the closest outwards; the window takes on the first
  // the system can give, so SetPixelFormat then has nothing left to do.
  int order[kFormatCount];
  for (int i = 0; i < kFormatCount; ++i) order[i] = i + 1;
  for (int i = 1; i < kFormatCount; ++i) {
    for (int j = i; j > 0 && Distance(order[j], *pfd) < Distance(order[j - 1], *pfd); --j) {
      std::swap(order[j], order[j - 1]);
    }
  }
  for (int index : order) {
    if (window->probedFormat == index || RecreateWithFormat(window, index)) return index;
  }
  return 0;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd) {
  using namespace tolvane::platform;
  if (dc == nullptr || format < 1 || format > kFormatCount) return FALSE;
  HWND window = dc->window;
  if (window->pixelFormat != 0) return FALSE;  // set once for the window's life
  if (pfd != nullptr) {
    const GlFormat requested = Requested(*pfd);
    if (!SameBits(requested, window->requested)) window->probedFormat = 0;
    window->requested = requested;
  }
  if (window->probedFormat != format && !RecreateWithFormat(window, format)) return FALSE;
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
