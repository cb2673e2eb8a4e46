// The lost display's exit (see display_loss.h): one line on stderr, written
// with write(2) as the process may be anywhere, then _exit(1).
#include "platform/backends/sdl/display_loss.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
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

// Whether the local X server of `name` (":N", ":N.S", "unix:N") still
// takes connections: then it closed ours (xkill, a server reset) and has
// not gone away. Unknown (false) for a display over the network.
bool XServerStillThere(const char* name) {
  if (std::strncmp(name, "unix:", 5) == 0) name += 4;
  if (name[0] != ':') return false;
  char path[108];
  const int n = std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%.*s", static_cast<int>(std::strcspn(name + 1, ".")),
                              name + 1);
  if (n <= 0 || n >= static_cast<int>(sizeof path) - 1) return false;
  for (const bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path, static_cast<std::size_t>(n));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + n);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    if (connected) return true;
  }
  return false;
}

int XDisplayLost(Display* /*display*/) {
  // A server on its way out still takes connections for a moment: it is
  // still there only if it still is a quarter of a second later.
  bool there = XServerStillThere(gDisplayName);
  for (int look = 0; there && look < 5; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    there = XServerStillThere(gDisplayName);
  }
  if (there) gDisplayKind = "the X server closed the connection";
  EndForLostDisplay();
}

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
