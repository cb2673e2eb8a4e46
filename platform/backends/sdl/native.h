// The X11 or Wayland window beneath an SDL window: what the backend reads of
// it and asks of it past SDL (its real size, where it goes, that it gets
// mapped), and SDL's start on an X server that is resetting.
//
// Limits: each call does nothing (or returns nothing) for a window of the
// other window system. Depends on: SDL2, Xlib, display_loss.h (whether an X
// server is there), process/ (the end on request, the line).
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

struct wl_display;
struct wl_surface;

namespace tolvane::platform::sdl {

// The window's X11 handle; 0 unless it is an X11 window.
::Window X11WindowOf(SDL_Window* window);

// The window's client size as the window system has it (on X11 the
// window's own geometry, not what a ConfigureNotify said).
void RealClientSize(SDL_Window* window, int* width, int* height);

// SDL's Wayland connection and a window's surface; both null unless the
// window is a Wayland one.
struct WaylandHandles {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;
};
WaylandHandles WaylandHandlesOf(SDL_Window* window);

// Asks the window manager to put the client area at (x, y); before the
// window is first mapped.
void AskForClientPosition(SDL_Window* window, int x, int y);

// Maps an X11 window and waits, at most 1.5 s, until it is mapped; ends
// the program with status 1 when the window manager never maps it. True
// once mapped (at once on Wayland); false when a request to end came first.
bool MapOrEnd(SDL_Window* window);

// SDL_Init, tried again while the X server of `display` resets.
bool InitThroughServerResets(const char* display);

}  // namespace tolvane::platform::sdl
