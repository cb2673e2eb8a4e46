// The Wayland frame gate (see swap.h): a frame callback per swap, on a
// queue of the gate's own, waited for at the next swap for at most
// kFrameWaitMs, or until a request to end.
#include "platform/backends/sdl/swap.h"

#include <SDL.h>
#include <poll.h>
#include <wayland-client.h>

#include "platform/backends/sdl/window.h"
#include "platform/process/end_request.h"

namespace tolvane::platform::sdl {

WaylandFrameGate* FrameGateFor(SDL_Window* window) {
  const NativeWindow native = NativeOf(window);
  if (native.waylandSurface == nullptr) return nullptr;
  return new WaylandFrameGate(native.waylandDisplay, native.waylandSurface);
}

const wl_callback_listener WaylandFrameGate::kListener{&WaylandFrameGate::Done};

WaylandFrameGate::WaylandFrameGate(wl_display* display, wl_surface* surface)
    : display_(display),
      queue_(wl_display_create_queue(display)),
      surface_(static_cast<wl_surface*>(wl_proxy_create_wrapper(surface))) {
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface_), queue_);
}

WaylandFrameGate::~WaylandFrameGate() {
  if (callback_ != nullptr) wl_callback_destroy(callback_);
  wl_proxy_wrapper_destroy(surface_);
  wl_event_queue_destroy(queue_);
}

bool WaylandFrameGate::BeginSwap() {
  if (callback_ != nullptr && !WaitForCallback()) return false;
  callback_ = wl_surface_frame(surface_);
  if (callback_ != nullptr) wl_callback_add_listener(callback_, &kListener, this);
  return true;
}

void WaylandFrameGate::Done(void* data, wl_callback* callback, std::uint32_t) {
  auto* self = static_cast<WaylandFrameGate*>(data);
  wl_callback_destroy(callback);
  self->callback_ = nullptr;
}

// Reads the display until the callback comes or the time is up. A broken
// connection counts as come: the swap then fails at once instead.
bool WaylandFrameGate::WaitForCallback() {
  const Uint64 deadline = SDL_GetTicks64() + kFrameWaitMs;
  while (callback_ != nullptr) {
    if (wl_display_prepare_read_queue(display_, queue_) != 0) {
      if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return true;
      continue;
    }
    wl_display_flush(display_);
    const Uint64 now = SDL_GetTicks64();
    if (now >= deadline) {
      wl_display_cancel_read(display_);
      return false;
    }
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    if (process::WaitForEndOr(&fd, 1, static_cast<int>(deadline - now)) <= 0) {
      wl_display_cancel_read(display_);
      return false;  // the time is up, or the program is to end
    }
    if (wl_display_read_events(display_) < 0 || wl_display_dispatch_queue_pending(display_, queue_) < 0) return true;
  }
  return true;
}

}  // namespace tolvane::platform::sdl
