// The lost display's exit (see display_loss.h): one line on stderr and
// _exit(1), by process/line.h, as the process may be anywhere (a signal
// handler, Xlib's error handler, the watcher's thread).
#include "platform/backends/sdl/display_loss.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <X11/Xlib-xcb.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/process/crash.h"
#include "platform/process/line.h"

namespace tolvane::platform::sdl {
namespace {

char gDisplayName[256] = "";
const char* volatile gDisplayKind = "";

// A box's helper process just ends (Line::End writes nothing there); the
// program notices for itself.
[[noreturn]] void WriteLostAndEnd() {
  process::Line line;
  line << "lost the connection to the display " << gDisplayName << " (" << gDisplayKind << ")";
  line.End(1);
}

// Our own Wayland connection's descriptor, for the crash cause; -1: none.
volatile int gOwnFd = -1;

// Whether the compositor has closed the connection on `fd`: hung up, or
// readable with nothing to read. Only poll and recv: async-signal-safe.
bool ClosedByPeer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLHUP | POLLERR)) != 0) return true;
  char byte;
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Whether the compositor closes the connection on `fd` within `ms`.
bool ClosedByPeerWithin(int fd, int ms) {
  for (int waited = 0;; waited += 10) {
    if (ClosedByPeer(fd)) return true;
    if (waited >= ms) return false;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 10);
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
  if (fd >= 0 && ClosedByPeerWithin(fd, kCrashLossWaitMs)) WriteLostAndEnd();
}

// A non-zero wl_display_get_error means the connection is dead for good.
bool WaylandConnectionBroken(wl_display* display) {
  return display != nullptr && wl_display_get_error(display) != 0;
}

}  // namespace

void RememberDisplay(const char* kind, const char* name) {
  gDisplayKind = kind;
  std::snprintf(gDisplayName, sizeof gDisplayName, "%s", name != nullptr ? name : "");
}

[[noreturn]] void EndForLostDisplay() { WriteLostAndEnd(); }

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

// Why xcb gave up a connection that the server did not break: a fault of
// this process, named; nullptr when the connection itself broke.
const char* LocalConnectionFault(Display* display) {
  xcb_connection_t* connection = display != nullptr ? XGetXCBConnection(display) : nullptr;
  switch (connection != nullptr ? xcb_connection_has_error(connection) : 0) {
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory in this process: an allocation for the connection failed";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "this process made a request longer than the server takes";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "the display name could not be read";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the display has no such screen";
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
      return "passing a file descriptor over the connection failed (too few descriptors?)";
    default:
      return nullptr;
  }
}

int XDisplayLost(Display* display) {
  if (const char* fault = LocalConnectionFault(display)) {
    gDisplayKind = fault;
    EndForLostDisplay();
  }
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

void WaylandWatch::Start(wl_display* own) {
  own_ = own;
  gOwnFd = wl_display_get_fd(own);
  process::SetCrashCause(&CrashWhileTheCompositorGoes);
  try {
    thread_ = std::thread([this] {
      while (!closing_.load()) {
        pollfd p{wl_display_get_fd(own_), POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && ((p.revents & (POLLHUP | POLLERR)) != 0 || wl_display_dispatch(own_) < 0)) {
          EndForLostDisplay();
        }
        EndIfWaylandLost(sdl_.load());
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had (too few processes): the connection is still
    // looked at on every quit event and after every box, and a crash on
    // the dead connection still ends as a lost display.
  }
}

void WaylandWatch::Also(wl_display* sdl) { sdl_.store(sdl); }

void WaylandWatch::Stop() {
  closing_.store(true);
  if (thread_.joinable()) thread_.join();
  if (own_ != nullptr) {
    process::SetCrashCause(nullptr);
    gOwnFd = -1;
    wl_display_disconnect(own_);
    own_ = nullptr;
  }
}

}  // namespace tolvane::platform::sdl
