// The seam's events from SDL's: a close, a new size, a damaged window, and a
// quit, which is SDL's or a request to end (SIGTERM, SIGINT: taken from
// process/end_request.h before SDL's queue, once each).
//
// Implemented: the poll the message loop makes between frames, and the
// wait it makes when it has nothing to do: one poll(2) on the window's
// connection and the request's descriptor, no time slices.
// Limits: every other SDL event is an Other. Depends on: SDL2, display.h
// (a quit on a dead Wayland connection is the lost display), window.h (the
// real size), process/end_request.h.
#pragma once

#include "platform/backends/backend.h"

struct wl_display;

namespace tolvane::platform::sdl {

// SDL's Wayland connection (null on X11) is looked at on a quit: SDL's
// Wayland driver at best turns a broken connection into one.
bool PollEvent(wl_display* wayland, Event* event);
// Waits until an event comes on `connection` (SDL's, -1 before the first
// window), or a request to end.
bool WaitEvent(wl_display* wayland, int connection, Event* event);

}  // namespace tolvane::platform::sdl
