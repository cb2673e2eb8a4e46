// The look at the compositor (see compositor_check.h): a connection of our
// own, the registry's globals after one round trip, disconnected again.
#include "platform/backends/sdl/compositor_check.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace tolvane::platform::sdl {
namespace {

// Judges a compositor by what its registry announces: the callback raises a flag on the caller's
// stack, which is read once the round trip has dispatched the globals.
void OnGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

// Needed though empty: libwayland aborts on an event whose listener entry is null.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{&OnGlobal, &OnGlobalRemove};

}  // namespace

wl_display* ConnectToUsableCompositor(std::string* why) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return nullptr;
  bool seat = false;
  wl_registry* registry = wl_display_get_registry(display);
  bool answered = false;
  if (registry != nullptr) {
    wl_registry_add_listener(registry, &kRegistryListener, &seat);
    // The globals arrive ahead of the sync reply, so seat is final here; -1 means the connection
    // failed.
    answered = wl_display_roundtrip(display) >= 0;
    // The listener holds a pointer to the local seat, so it must go before a kept connection is
    // returned.
    wl_registry_destroy(registry);
  }
  if (answered && seat) return display;
  wl_display_disconnect(display);
  *why = !answered ? "it closed the connection without an answer"
                   : "it offers no seat (no keyboard, no pointer), which SDL needs";
  return nullptr;
}

}  // namespace tolvane::platform::sdl
