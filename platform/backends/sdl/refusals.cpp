// Refusals told from a moment's trouble, and named (see refusals.h).
#include "platform/backends/sdl/refusals.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backends/sdl/display_choice.h"
#include "platform/backends/sdl/display.h"
#include "platform/process/end_request.h"

namespace tolvane::platform::sdl {
namespace {

const char* Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The names of a comma-separated list, as SDL and GTK read
// SDL_VIDEODRIVER and GDK_BACKEND.
std::vector<std::string> Names(const char* list) {
  std::vector<std::string> names;
  if (list == nullptr) return names;
  for (const char* p = list;; ++p) {
    const char* end = std::strchr(p, ',');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (length > 0) names.emplace_back(p, length);
    if (end == nullptr) break;
    p = end;
  }
  return names;
}

bool Is(const std::string& name, const char* driver) { return strcasecmp(name.c_str(), driver) == 0; }

// xcb_connect (which checks the screen too) with what it writes on stderr taken into `said` instead: the
// server's reason for refusing a connection, which xcb writes there itself.
xcb_connection_t* ConnectQuietly(const char* display, std::string* said, int* screen) {
  int fds[2];
  const int saved = dup(STDERR_FILENO);
  if (saved < 0 || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (saved >= 0) close(saved);
    return xcb_connect(display, screen);
  }
  dup2(fds[1], STDERR_FILENO);
  xcb_connection_t* connection = xcb_connect(display, screen);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(fds[1]);
  char buffer[512];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) said->append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  while (!said->empty() && (said->back() == '\n' || said->back() == ' ')) said->pop_back();
  return connection;
}

// Whether GTK's X11 backend could open `display`: a local server that takes
// connections; one over the network is taken to be there.
bool XReachable(const char* display) {
  if (display == nullptr) return false;
  if (display[0] != ':' && std::strncmp(display, "unix:", 5) != 0) return true;
  return XServerStillThere(display);
}

}  // namespace

std::string BlindVideoDriver() {
  const char* value = std::getenv("SDL_VIDEODRIVER");
  for (const std::string& name : Names(value)) {
    if (Is(name, "dummy") || Is(name, "evdev") || Is(name, "offscreen")) {
      return std::string("SDL_VIDEODRIVER=") + value + " names a video driver that shows no window (" + name +
             "), so nothing of the program would be seen; unset it, or name x11 or wayland";
    }
  }
  return "";
}

const char* X11InPlay(const DisplayChoice& choice) {
  const std::vector<std::string> names = Names(choice.driver);
  if (names.empty()) return choice.x11;
  for (const std::string& name : names)
    if (Is(name, "x11")) return choice.x11;
  return nullptr;
}

std::string WaylandUnreachable(const DisplayChoice& choice, int error) {
  const std::vector<std::string> names = Names(choice.driver);
  if (names.empty()) return "";
  for (const std::string& name : names)
    if (!Is(name, "wayland")) return "";
  if (Set("XDG_RUNTIME_DIR") == nullptr && choice.WaylandName()[0] != '/') {
    return "XDG_RUNTIME_DIR is not set, so no Wayland compositor can be reached (SDL_VIDEODRIVER=" +
           std::string(choice.driver) + ")";
  }
  return std::string("no connection to it could be made: ") + std::strerror(error);
}

XProbe::~XProbe() {
  if (held_ != nullptr) xcb_disconnect(held_);
}

bool XProbe::Refused() {
  const int savedErrno = errno;
  if (held_ != nullptr) xcb_disconnect(held_);
  held_ = nullptr;
  std::string said;
  int screen = 0;
  xcb_connection_t* connection = ConnectQuietly(display_, &said, &screen);
  const int error = xcb_connection_has_error(connection);
  if (error == 0) {
    held_ = connection;
    errno = savedErrno;
    return false;
  }
  xcb_disconnect(connection);
  errno = savedErrno;
  switch (error) {
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      SDL_SetError("the X server has no screen %d (it counts them from 0)", screen);
      return true;
    case XCB_CONN_CLOSED_PARSE_ERR:
      SDL_SetError("\"%s\" is not the name of an X display", display_);
      return true;
    case XCB_CONN_ERROR:
      // The server answered the setup with a refusal, and its reason (xcb
      // wrote it for SDL's attempt too, so it is on stderr once already).
      if (!said.empty()) {
        SDL_SetError("the X server refused the connection, for the reason it gave above");
        return true;
      }
      return false;  // the connection only broke: a server resetting, or none there
    default:
      return false;
  }
}

void EndIfRequestedDuringStart() {
  // Nothing is set up yet that would need taking down.
  if (process::EndRequested()) _exit(0);
}

std::string GlFailureCause() {
  // With its GL driver the program maps about 2.4 GB (its threads'
  // stacks, mostly): a limit well below that keeps the driver out, or its
  // threads; one above 4 GB is no cause.
  constexpr rlim_t kAddressSpaceNoCause = rlim_t{4} << 30;
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur < kAddressSpaceNoCause) {
    return " (the address space of this process is limited to " + std::to_string(space.rlim_cur / 1024) +
           " kB, ulimit -v: too little for the GL driver, which could not be loaded)";
  }
  const char* video = SDL_GetCurrentVideoDriver();
  const char* name = Set("DISPLAY");
  if (video == nullptr || std::strcmp(video, "x11") != 0 || name == nullptr) return "";
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return "";
  XVisualInfo want{};
  want.screen = DefaultScreen(display);
  int count = 0;
  XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask, &want, &count);
  int deepest = 0;
  for (int i = 0; i < count; ++i) {
    if ((visuals[i].c_class == TrueColor || visuals[i].c_class == DirectColor) && visuals[i].depth > deepest)
      deepest = visuals[i].depth;
  }
  if (visuals != nullptr) XFree(visuals);
  const int depth = DefaultDepth(display, DefaultScreen(display));
  XCloseDisplay(display);
  // 15 bits is the least that has a red, a green and a blue of 5 bits.
  if (deepest >= 15) return "";
  return " (the X screen is " + std::to_string(depth) +
         " bits deep and has no true-colour visual of 15 bits or more: a visual with too few bits for OpenGL)";
}

bool ZenityCouldShow() {
  const char* backends = Set("GDK_BACKEND");
  // Unset, GTK tries Wayland first: the compositor the program is on.
  if (backends == nullptr) return true;
  for (const std::string& name : Names(backends)) {
    if (name == "*" || name == "wayland") return true;
    if (name == "x11" && XReachable(Set("DISPLAY"))) return true;
  }
  SDL_SetError("zenity, which shows it, could open no display: GDK_BACKEND=%s leaves GTK no Wayland%s", backends,
               Set("DISPLAY") == nullptr ? ", and DISPLAY is not set" : ", and no X server at DISPLAY");
  return false;
}

}  // namespace tolvane::platform::sdl
