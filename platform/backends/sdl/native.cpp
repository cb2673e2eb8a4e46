// What the SDL backend reads and asks of the X11 or Wayland window beneath an
// SDL window (see native.h).
#include "platform/backends/sdl/native.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

#include "platform/backends/sdl/display_loss.h"
#include "platform/backends/sdl/refusals.h"
#include "platform/process/end_request.h"
#include "platform/process/line.h"

namespace tolvane::platform::sdl {

// The window's X11 handle; 0 unless it is an X11 window.
::Window X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// The window's client size as the window system has it. On X11 that is
// the window's own geometry: SDL also takes a ConfigureNotify that another
// client sent (XSendEvent) for the truth, and any client may send one with
// a false size.
void RealClientSize(SDL_Window* window, int* width, int* height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  XWindowAttributes attributes;
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
      XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
    *width = attributes.width;
    *height = attributes.height;
    return;
  }
  SDL_GetWindowSize(window, width, height);
}

WaylandHandles WaylandHandlesOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return {};
  return {info.info.wl.display, info.info.wl.surface};
}

// The window's position is its client area's (ICCCM StaticGravity), so a
// window manager puts the client area where it is asked to and draws its
// frame around it, instead of putting its frame's corner there. Must be
// set before the window is first mapped.
void AskForClientPosition(SDL_Window* window, int x, int y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  if (XGetWMNormalHints(info.info.x11.display, info.info.x11.window, hints, &supplied) == 0) hints->flags = 0;
  hints->flags |= USPosition | PWinGravity;
  hints->x = x;
  hints->y = y;
  hints->win_gravity = StaticGravity;
  XSetWMNormalHints(info.info.x11.display, info.info.x11.window, hints);
  XFree(hints);
}

// On X11 SDL_ShowWindow maps the window and then waits for its MapNotify
// without a limit. A window manager takes the map request and maps the
// window itself; one that never does (or dies after taking the request)
// would leave the program waiting there for ever, with nothing on the
// screen. So the window is mapped here first, and waited for for at most
// kMapWaitMs: then SDL finds it mapped and waits no more. A window that is
// still not mapped by then ends the program with status 1, saying so; a
// request to end meanwhile is taken by the message loop. The request is
// made again every kMapRetryMs: a window manager that has died since
// taking it no longer redirects it, and the server maps the window.
// True once the window is mapped (and on Wayland, where nothing waits).
bool MapOrEnd(SDL_Window* window) {
  constexpr int kMapWaitMs = 1500;
  constexpr int kMapRetryMs = 250;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  const Uint64 start = SDL_GetTicks64();
  Uint64 asked = 0;
  for (bool first = true;; first = false) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xwindow, &attributes) == 0 || attributes.map_state != IsUnmapped) return true;
    if (process::EndRequested()) return false;
    const Uint64 now = SDL_GetTicks64();
    if (now - start >= kMapWaitMs) break;
    if (first || now - asked >= kMapRetryMs) {
      XMapRaised(display, xwindow);
      XFlush(display);
      asked = now;
    }
    SDL_Delay(10);
  }
  // As for a lost window: nothing is torn down through a window system
  // that does not answer.
  process::Line line;
  line << "the window manager did not show the window ";
  line.Hex(xwindow) << " on the display " << DisplayString(display) << " within " << kMapWaitMs
                    << " ms of the request; it is not there to draw in";
  line.End(1);
}

// SDL_Init, and once more where the X server was resetting. An X server
// whose last client has just left resets, and drops every connection it
// has not finished setting up meanwhile: SDL's first XOpenDisplay then
// fails ("x11 not available") though the server is there and takes the
// next connection a moment later. So while the server still takes
// connections, the start is tried again, for at most kServerResetWaitMs;
// one that is not there, or still refuses us then, is reported, and one
// that refuses us for a reason (refusals.h) at once.
bool InitThroughServerResets(const char* display) {
  constexpr int kServerResetWaitMs = 1000;
  constexpr int kRetryMs = 20;
  const bool x11 = display != nullptr && *display != '\0';
  const Uint64 start = SDL_GetTicks64();
  XProbe probe(display);
  for (;;) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    EndIfRequestedDuringStart();
    if (!x11 || SDL_GetTicks64() - start >= kServerResetWaitMs || !XServerStillThere(display)) return false;
    if (probe.Refused()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
  }
}

}  // namespace tolvane::platform::sdl
