// The lost display's exit (see display_loss.h): one line on stderr, written
// with write(2) as the process may be anywhere, then _exit(1).
#include "platform/backends/sdl/display_loss.h"

#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tolvane::platform::sdl {
namespace {

char gDisplayName[256] = "";
const char* gDisplayKind = "";
pid_t gDisplayOwner = 0;

// A non-zero wl_display_get_error means the connection is dead for good.
bool WaylandConnectionBroken(wl_display* display) {
  return display != nullptr && wl_display_get_error(display) != 0;
}

}  // namespace

void RememberDisplay(const char* kind, const char* name) {
  gDisplayKind = kind;
  std::snprintf(gDisplayName, sizeof gDisplayName, "%s", name != nullptr ? name : "");
  gDisplayOwner = getpid();
}

[[noreturn]] void EndForLostDisplay() {
  // A box's helper process just ends; the program notices for itself.
  if (getpid() == gDisplayOwner) {
    char text[512];
    const int n = std::snprintf(text, sizeof text, "%s: lost the connection to the display %s (%s)\n",
                                program_invocation_short_name, gDisplayName, gDisplayKind);
    if (n > 0) {
      const ssize_t ignored = write(STDERR_FILENO, text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
      (void)ignored;
    }
  }
  _exit(1);
}

int XDisplayLost(Display* /*display*/) { EndForLostDisplay(); }

void EndIfWaylandLost(wl_display* display) {
  if (WaylandConnectionBroken(display)) EndForLostDisplay();
}

void WaylandWatch::Start(wl_display* display) {
  try {
    thread_ = std::thread([this, display] {
      while (!closing_.load()) {
        EndIfWaylandLost(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had (too few processes): the connection is still
    // looked at on every quit event and after every box.
  }
}

void WaylandWatch::Stop() {
  closing_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace tolvane::platform::sdl
