// The window beneath an SDL window (see window.h): its handles, size,
// place and map, and its end by another program.
#include "platform/backends/sdl/window.h"

#include <SDL_syswm.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <vector>

#include "platform/process/end_request.h"
#include "platform/process/line.h"

namespace tolvane::platform::sdl {
namespace {

// The list is built on first use and shared by WatchWindow, ForgetWindow and the error handler;
// WatchWindow keeps each id in it at most once.
std::vector<::Window>& Watched() {
  static std::vector<::Window> windows;
  return windows;
}

// Looks only at the program's own list and sends no X request, so ReportXError may call it: an
// Xlib error handler must not make requests.
bool IsWatched(XID resource) {
  const auto& windows = Watched();
  return std::find(windows.begin(), windows.end(), resource) != windows.end();
}

[[noreturn]] void EndForLostWindow(Display* display, XID window) {
  process::Line line;
  line << "the window ";
  line.Hex(window) << " was destroyed by another program on the display " << DisplayString(display);
  line.End(1);
}

}  // namespace

NativeWindow NativeOf(SDL_Window* window) {
  NativeWindow native;
  SDL_SysWMinfo info;
  // SDL reads the version the caller was built with from this field, so it has to be filled in
  // before SDL_GetWindowWMInfo.
  SDL_VERSION(&info.version);
  // A null window or a failed query gives all-null handles, which the functions below take as "not
  // an X11 window".
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return native;
  if (info.subsystem == SDL_SYSWM_X11) {
    native.x11Display = info.info.x11.display;
    native.x11Window = info.info.x11.window;
  } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
    native.waylandDisplay = info.info.wl.display;
    native.waylandSurface = info.info.wl.surface;
  }
  return native;
}

int ConnectionOf(SDL_Window* window) {
  const NativeWindow native = NativeOf(window);
  if (native.x11Display != nullptr) return ConnectionNumber(native.x11Display);
  if (native.waylandDisplay != nullptr) return wl_display_get_fd(native.waylandDisplay);
  return -1;
}

void RealClientSize(SDL_Window* window, int* width, int* height) {
  const NativeWindow native = NativeOf(window);
  XWindowAttributes attributes;
  // A zero status means the query failed; that case, like Wayland, falls through to the size SDL
  // holds.
  if (native.x11Display != nullptr && XGetWindowAttributes(native.x11Display, native.x11Window, &attributes) != 0) {
    *width = attributes.width;
    *height = attributes.height;
    return;
  }
  SDL_GetWindowSize(window, width, height);
}

void AskForClientPosition(SDL_Window* window, int x, int y) {
  const NativeWindow native = NativeOf(window);
  if (native.x11Display == nullptr) return;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  // XSetWMNormalHints replaces the whole property, so the hints already set, such as size limits,
  // are read first and kept. If there are none, the flags start from zero.
  if (XGetWMNormalHints(native.x11Display, native.x11Window, hints, &supplied) == 0) hints->flags = 0;
  hints->flags |= USPosition | PWinGravity;
  hints->x = x;
  hints->y = y;
  // With StaticGravity the position is the client area's, not the frame's: under a 30-pixel title
  // bar, y = 100 puts the frame's top at 70.
  hints->win_gravity = StaticGravity;
  XSetWMNormalHints(native.x11Display, native.x11Window, hints);
  XFree(hints);
}

// Each look at the map state is a round trip, which reads what the server
// sent before its reply into Xlib's queue: the wait after it blocks until
// the server sends something new (the MapNotify, a ReparentNotify, ...),
// the time for the next request, the deadline or a request to end.
bool MapOrEnd(SDL_Window* window) {
  constexpr int kMapRetryMs = 250;
  const NativeWindow native = NativeOf(window);
  if (native.x11Display == nullptr) return true;
  Display* display = native.x11Display;
  const ::Window xwindow = native.x11Window;
  const Uint64 start = SDL_GetTicks64();
  Uint64 asked = 0;
  for (bool first = true;; first = false) {
    XWindowAttributes attributes;
    // Only IsUnmapped keeps the loop going: a window that is mapped under an unmapped ancestor
    // counts as mapped, and a failed query also returns true.
    if (XGetWindowAttributes(display, xwindow, &attributes) == 0 || attributes.map_state != IsUnmapped) return true;
    if (process::EndRequested()) return false;
    const Uint64 now = SDL_GetTicks64();
    if (now - start >= kMapWaitMs) break;
    // `first` is needed because `asked` starts at 0: at tick 100 the difference is below 250, and
    // the first request would be put off.
    if (first || now - asked >= kMapRetryMs) {
      XMapRaised(display, xwindow);
      // The wait below watches the socket only, so a request left in Xlib's buffer would not reach
      // the server before it.
      XFlush(display);
      asked = now;
    }
    // Whichever comes first, deadline or retry: with start 1000 and asked = now = 2400, min(2500,
    // 2650) gives a wait of 100 ms. The checks above keep `next` later than `now`, so the timeout
    // is positive.
    const Uint64 next = std::min<Uint64>(start + kMapWaitMs, asked + kMapRetryMs);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    if (process::WaitForEndOr(&connection, 1, static_cast<int>(next - now)) < 0) return false;
  }
  // As for a lost window: nothing is torn down through a window system
  // that does not answer.
  process::Line line;
  line << "the window manager did not show the window ";
  line.Hex(xwindow) << " on the display " << DisplayString(display) << " within " << kMapWaitMs
                    << " ms of the request; it is not there to draw in";
  line.End(1);
}

int ReportXError(Display* display, XErrorEvent* error) {
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && IsWatched(error->resourceid)) {
    EndForLostWindow(display, error->resourceid);
  }
  char text[160] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  process::Line line;
  // The codes are unsigned chars, cast so that they print as numbers.
  line << "X error: " << text << " (request " << static_cast<int>(error->request_code) << "."
       << static_cast<int>(error->minor_code) << ")";
  line.Write();
  return 0;
}

void WatchWindow(::Window window) {
  // Zero is no window, and is what NativeOf gives on Wayland.
  if (window != 0 && !IsWatched(window)) Watched().push_back(window);
}

// Once an id is removed, a later BadWindow on it is only reported; an id not in the list changes
// nothing.
void ForgetWindow(::Window window) {
  auto& windows = Watched();
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

}  // namespace tolvane::platform::sdl
