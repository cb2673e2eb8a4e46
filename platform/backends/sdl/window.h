// The window beneath an SDL window, X11 or Wayland: what the backend reads
// of it and asks of it past SDL.
//
// Implemented:
//  - its handles (SDL_SysWMinfo, read in one place) and its connection's
//    descriptor, for the message loop's wait;
//  - its size as the window system has it (on X11 the window's own
//    geometry: SDL also takes a ConfigureNotify another client sent, and
//    any client may send one with a false size);
//  - its place: the client area where asked (ICCCM StaticGravity), set
//    before the first map;
//  - its map: on X11 SDL_ShowWindow waits for the MapNotify without a
//    limit, and a window manager that takes the map request and never
//    maps the window (or dies after taking it) would leave the program
//    waiting for ever with nothing on the screen. So the window is mapped
//    here first, and the program waits for the server's answer on the
//    connection, with a deadline (kMapWaitMs); a window not mapped by then
//    ends the program, named, with status 1; the request is made again
//    every kMapRetryMs, as a manager that has died since taking it no
//    longer redirects it;
//  - its end by another program: Xlib's error handler reports X errors
//    and survives them (a GL driver that cannot make a context fails with
//    one inside SDL's window creation, and the program goes on without GL
//    and says so), except BadWindow or BadDrawable on a window the program
//    has not destroyed itself: another client destroyed it, every frame
//    after would fail too, and the program ends at once, named, status 1.
// Limits: each call does nothing (or returns nothing) for a window of the
// other window system; the Wayland window has no map to wait for (SDL
// waits for its configure itself, and a dead compositor is display.h's).
// Depends on: SDL2, Xlib, process/ (the end on request, the line).
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

struct wl_display;
struct wl_surface;

namespace tolvane::platform::sdl {

constexpr int kMapWaitMs = 1500;

// The window system's handles of an SDL window: one of the two sets, the
// other null.
struct NativeWindow {
  Display* x11Display = nullptr;
  ::Window x11Window = 0;
  wl_display* waylandDisplay = nullptr;
  wl_surface* waylandSurface = nullptr;
};
NativeWindow NativeOf(SDL_Window* window);

// The descriptor of the window's connection (SDL's); -1 where none.
int ConnectionOf(SDL_Window* window);

// The window's client size as the window system has it.
void RealClientSize(SDL_Window* window, int* width, int* height);

// Asks the window manager to put the client area at (x, y); before the
// window is first mapped.
void AskForClientPosition(SDL_Window* window, int x, int y);

// Maps an X11 window and waits, at most kMapWaitMs, until it is mapped;
// ends the program with status 1 when the window manager never maps it.
// True once mapped (at once on Wayland); false when a request to end came
// first.
bool MapOrEnd(SDL_Window* window);

// Xlib's error handler (XSetErrorHandler).
int ReportXError(Display* display, XErrorEvent* error);

// The program's X windows: from when they are made until the program
// destroys them itself.
void WatchWindow(::Window window);
void ForgetWindow(::Window window);

}  // namespace tolvane::platform::sdl
