// The buffer swap on Wayland. Mesa paces the swaps by the compositor's
// frame callbacks: a swap first waits for the callback of the frame before. A
// compositor sends none for a surface it does not show (outputs off, the
// window hidden or minimised), and that swap would wait for ever, with the
// program's events, a close request or SIGTERM, unread meanwhile.
//
// So the swap goes ahead only when the compositor has taken the last frame:
// each swap asks for a frame callback of its own, on a queue of its own,
// committed with the frame; the next swap waits for it a little while, the
// same callback Mesa waits for, and, if it does not come, is left out. The
// program then goes on with its events and its next frame. The pace stays
// the compositor's, through Mesa's own swap interval; while nothing is
// shown, frames are drawn at most every kFrameWaitMs and not presented.
//
// Limits: Wayland only (an X11 swap does not wait under Xvfb, nor for a
// hidden window); a request to end cuts the wait short, and that frame is
// not presented. Depends on: libwayland-client, window.h (the handles),
// process/end_request.h.
#pragma once

#include <cstdint>

struct SDL_Window;
struct wl_callback;
struct wl_callback_listener;
struct wl_display;
struct wl_event_queue;
struct wl_surface;

namespace tolvane::platform::sdl {

class WaylandFrameGate {
 public:
  static constexpr int kFrameWaitMs = 50;

  // The gate of one window's surface on SDL's connection `display`.
  WaylandFrameGate(wl_display* display, wl_surface* surface);
  ~WaylandFrameGate();
  WaylandFrameGate(const WaylandFrameGate&) = delete;
  WaylandFrameGate& operator=(const WaylandFrameGate&) = delete;

  // True when the compositor has taken the last frame, within kFrameWaitMs;
  // then the frame callback of the next one is asked for.
  bool BeginSwap();

 private:
  static void Done(void* data, wl_callback* callback, std::uint32_t time);
  static const wl_callback_listener kListener;
  bool WaitForCallback();

  wl_display* display_;
  wl_event_queue* queue_;
  wl_surface* surface_;  // a wrapper of the window's surface, on queue_
  wl_callback* callback_ = nullptr;
};

// A Wayland window's frame gate (the caller owns it); nullptr on X11.
WaylandFrameGate* FrameGateFor(SDL_Window* window);

}  // namespace tolvane::platform::sdl
