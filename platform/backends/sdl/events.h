// The seam's events from SDL's: a close, a new size, a damaged window, and a
// quit, which is SDL's or a request to end (SIGTERM, SIGINT: taken from
// process/end_request.h before SDL's queue, once each).
//
// Limits: every other SDL event is an Other. Depends on: SDL2,
// display_loss.h (a quit on a dead Wayland connection is the lost display),
// native.h (the real size), process/end_request.h.
#pragma once

#include "platform/backends/backend.h"

struct wl_display;

namespace tolvane::platform::sdl {

// SDL's Wayland connection (null on X11) is looked at on a quit: SDL's
// Wayland driver at best turns a broken connection into one.
bool PollEvent(wl_display* wayland, Event* event);
// Waits until an event comes, or a request to end, which comes as a signal
// and is taken within 50 ms.
bool WaitEvent(wl_display* wayland, Event* event);

}  // namespace tolvane::platform::sdl
