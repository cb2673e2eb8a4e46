// The Wayland compositor (see display.h): looked at before SDL meets it,
// and watched until the program ends.
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

#include "platform/backends/sdl/display.h"
#include "platform/process/crash.h"

namespace tolvane::platform::sdl {
namespace {

void OnGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{&OnGlobal, &OnGlobalRemove};

// Our own connection's descriptor, for the crash cause; -1: none.
volatile int gOwnFd = -1;

long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether the compositor closes the connection on `fd` within `ms`: hung
// up, or readable with nothing to read. A wait for the hang-up (poll with
// no event asked for reports only that); only poll, recv and the clock:
// async-signal-safe.
bool ClosedByPeerWithin(int fd, int ms) {
  const long deadline = NowMs() + ms;
  for (;;) {
    char byte;
    if (recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return true;
    const long left = deadline - NowMs();
    pollfd p{fd, 0, 0};
    const int ready = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready > 0) return (p.revents & (POLLHUP | POLLERR)) != 0;
    if (ready == 0) return false;
  }
}

// A crash while the compositor goes away is the lost display's end: SDL and
// libdecor fall over their dead connection during the start (SIGSEGV in
// SDL_Init, when the connection breaks before the seat was announced). A
// compositor shutting down closes its clients one after another, so SDL's
// connection may be gone while ours is still open for a moment: a crash
// waits up to kCrashLossWaitMs for ours. Any other crash is the crash
// line's to name (process/crash.h), that much later.
constexpr int kCrashLossWaitMs = 1000;

void CrashWhileTheCompositorGoes(int /*signal*/) {
  const int fd = gOwnFd;
  if (fd >= 0 && ClosedByPeerWithin(fd, kCrashLossWaitMs)) EndForLostDisplay();
}

}  // namespace

wl_display* ConnectToUsableCompositor(std::string* why) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return nullptr;
  bool seat = false;
  wl_registry* registry = wl_display_get_registry(display);
  bool answered = false;
  if (registry != nullptr) {
    wl_registry_add_listener(registry, &kRegistryListener, &seat);
    answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
  }
  if (answered && seat) return display;
  wl_display_disconnect(display);
  *why = !answered ? "it closed the connection without an answer"
                   : "it offers no seat (no keyboard, no pointer), which SDL needs";
  return nullptr;
}

void EndIfWaylandLost(wl_display* display) {
  if (display != nullptr && wl_display_get_error(display) != 0) EndForLostDisplay();
}

void WaylandWatch::Start(wl_display* own) {
  own_ = own;
  gOwnFd = wl_display_get_fd(own);
  process::SetCrashCause(&CrashWhileTheCompositorGoes);
  watcher_.Start([this](int wake) { Watch(wake); });
}

// Our connection is read (the compositor still sends it the registry's
// news); SDL's is SDL's to read, and only its hang-up is asked for.
void WaylandWatch::Watch(int wake) {
  while (!watcher_.Stopping()) {
    wl_display* sdl = sdl_.load();
    pollfd fds[3] = {{wake, POLLIN, 0}, {wl_display_get_fd(own_), POLLIN, 0}, {sdl != nullptr ? wl_display_get_fd(sdl) : -1, 0, 0}};
    if (poll(fds, 3, -1) <= 0) continue;  // a signal
    if ((fds[0].revents & POLLIN) != 0) {
      Watcher::TakeWake(wake);  // to stop, or SDL's connection is there
      continue;
    }
    if ((fds[1].revents & (POLLHUP | POLLERR)) != 0) EndForLostDisplay();
    if ((fds[1].revents & POLLIN) != 0 && wl_display_dispatch(own_) < 0) EndForLostDisplay();
    if ((fds[2].revents & (POLLHUP | POLLERR)) != 0) EndForLostDisplay();
  }
}

void WaylandWatch::Also(wl_display* sdl) {
  sdl_.store(sdl);
  watcher_.Wake();
}

void WaylandWatch::Stop() {
  watcher_.Stop();
  if (own_ != nullptr) {
    process::SetCrashCause(nullptr);
    gOwnFd = -1;
    wl_display_disconnect(own_);
    own_ = nullptr;
  }
}

}  // namespace tolvane::platform::sdl
