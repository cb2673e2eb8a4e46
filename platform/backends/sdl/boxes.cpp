// The message boxes (see boxes.h).
#include "platform/backends/sdl/boxes.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/backends/sdl/window.h"

#include "platform/process/children.h"
#include "platform/process/end_request.h"
#include "platform/process/line.h"

namespace tolvane::platform::sdl {
namespace {

void Save(const char* name, std::string* value, bool* had) {
  const char* v = std::getenv(name);
  *had = v != nullptr;
  if (v != nullptr) *value = v;
}

void Restore(const char* name, const std::string& value, bool had) {
  if (had) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// LC_ALL and LC_CTYPE in the environment and the process's LC_CTYPE are
// saved, set to C.UTF-8 for the box, and put back as they were, unset ones
// unset again.
class Utf8MessageLocale {
 public:
  Utf8MessageLocale() {
    Save("LC_ALL", &lcAll_, &hadLcAll_);
    Save("LC_CTYPE", &lcCtype_, &hadLcCtype_);
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    ctype_ = current != nullptr ? current : "C";
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  ~Utf8MessageLocale() {
    Restore("LC_ALL", lcAll_, hadLcAll_);
    Restore("LC_CTYPE", lcCtype_, hadLcCtype_);
    std::setlocale(LC_CTYPE, ctype_.c_str());
  }
  Utf8MessageLocale(const Utf8MessageLocale&) = delete;
  Utf8MessageLocale& operator=(const Utf8MessageLocale&) = delete;

 private:
  std::string lcAll_, lcCtype_, ctype_;
  bool hadLcAll_ = false, hadLcCtype_ = false;
};

enum class Seen { Viewable, Unmapped, Absent };

// Whether `window` or a window below it (a window manager's frame holds
// the box) is titled `title` (_NET_WM_NAME or WM_NAME), and viewable.
Seen LookBelow(Display* display, ::Window window, const char* title, int depth) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return Seen::Absent;
  const Atom names[2] = {XInternAtom(display, "_NET_WM_NAME", False), XA_WM_NAME};
  for (const Atom name : names) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    const bool read = XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format,
                                         &count, &after, &value) == Success;
    const bool same = read && value != nullptr && format == 8 && std::strlen(title) == count &&
                      std::memcmp(value, title, count) == 0;
    if (value != nullptr) XFree(value);
    if (same) return attributes.map_state == IsViewable ? Seen::Viewable : Seen::Unmapped;
  }
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Seen seen = Seen::Absent;
  if (depth > 0 && XQueryTree(display, window, &root, &parent, &children, &n) != 0) {
    for (unsigned int i = 0; i < n && seen == Seen::Absent; ++i) seen = LookBelow(display, children[i], title, depth - 1);
  }
  if (children != nullptr) XFree(children);
  if (seen == Seen::Viewable && attributes.map_state != IsViewable) seen = Seen::Unmapped;
  return seen;
}

// Every window that may become the box, or hold it (a window manager's
// frame), tells the watcher's connection of its map, reparenting and
// property changes (the title comes after the window); the root tells of
// each new top-level window.
void WatchBelow(Display* display, ::Window window, int depth) {
  XSelectInput(display, window, StructureNotifyMask | SubstructureNotifyMask | PropertyChangeMask);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (depth > 0 && XQueryTree(display, window, &root, &parent, &children, &n) != 0) {
    for (unsigned int i = 0; i < n; ++i) WatchBelow(display, children[i], depth - 1);
  }
  if (children != nullptr) XFree(children);
}

// Where a box titled `title` is on `display`: one look.
Seen LookForBox(Display* display, const char* title) {
  const ::Window root = DefaultRootWindow(display);
  ::Window rootReturn = 0, parent = 0, *tops = nullptr;
  unsigned int n = 0;
  Seen seen = Seen::Absent;
  if (XQueryTree(display, root, &rootReturn, &parent, &tops, &n) != 0) {
    for (unsigned int i = n; i > 0 && seen != Seen::Viewable; --i) {
      const Seen top = LookBelow(display, tops[i - 1], title, 2);
      if (top != Seen::Absent) seen = top;
    }
  }
  if (tops != nullptr) XFree(tops);
  return seen;
}

// Ignores the errors of the watcher's own connection (a window that went
// between its creation's event and the watcher's request): they are no
// fault of the program's windows. Xlib's handler is per process, so this
// one hands every other connection's errors to the handler it replaced.
Display* gBoxConnection = nullptr;
XErrorHandler gOtherErrors = nullptr;
int IgnoreBoxConnectionErrors(Display* display, XErrorEvent* error) {
  if (display == gBoxConnection) return 0;
  return gOtherErrors != nullptr ? gOtherErrors(display, error) : 0;
}

// For the lifetime of a box: the watcher waits for a request to end, or
// for the box's end, and ends the helper on a request. On X11 it also
// watches, on a connection of its own, for the box to come on the screen:
// it wakes at each new window, map, reparenting or title change, and looks
// then. A box made (its helper may take a while to start on a busy
// machine) and still not shown one bound (kMapWaitMs) later is one a hung
// or stopped window manager holds, and nobody can press its OK. Where no
// connection can be had (too few descriptors, say), the box is taken to be
// on the screen.
class EndRequestsEndTheBox {
 public:
  EndRequestsEndTheBox(const char* x11Display, const char* title)
      : guiThread_(static_cast<pid_t>(syscall(SYS_gettid))) {
    Display* display = x11Display != nullptr ? XOpenDisplay(x11Display) : nullptr;
    if (display != nullptr) {
      gBoxConnection = display;
      gOtherErrors = XSetErrorHandler(IgnoreBoxConnectionErrors);
      WatchBelow(display, DefaultRootWindow(display), 2);
      XSync(display, False);
    }
    display_ = display;
    watcher_.Start([this, display, title](int wake) {
      pollfd done[2] = {{wake, POLLIN, 0}, {display != nullptr ? ConnectionNumber(display) : -1, POLLIN, 0}};
      int waited = 0;
      if (display != nullptr) waited = WatchTheMap(display, title, done);
      if (waited == 0) waited = process::WaitForEndOr(done, 1, -1);
      if (waited < 0) EndTheHelpers(done[0]);
    });
  }
  ~EndRequestsEndTheBox() {
    watcher_.Stop();
    if (display_ != nullptr) {
      XSetErrorHandler(gOtherErrors);
      gBoxConnection = nullptr;
      XCloseDisplay(display_);
    }
    // On Wayland SDL may return from its wait for zenity with the dialog
    // still up.
    if (process::EndRequested()) process::EndChildrenOf(guiThread_);
  }
  EndRequestsEndTheBox(const EndRequestsEndTheBox&) = delete;
  EndRequestsEndTheBox& operator=(const EndRequestsEndTheBox&) = delete;

 private:
  // Until the box is on the screen: 0 once it is, -1 on a request to end,
  // 1 at the box's end. A box made and not shown a bound later ends the
  // program, unless it has just been answered and SDL is about to return.
  int WatchTheMap(Display* display, const char* title, pollfd* fds) {
    Uint64 made = 0;  // when the box was first seen, not on the screen
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) WatchBelow(display, event.xcreatewindow.window, 1);
        if (event.type == ReparentNotify) WatchBelow(display, event.xreparent.window, 1);
      }
      const Seen seen = LookForBox(display, title);  // a round trip: after the selects above
      if (seen == Seen::Viewable) return 0;
      const Uint64 now = SDL_GetTicks64();
      if (seen == Seen::Unmapped && made == 0) made = now;
      if (seen == Seen::Absent) made = 0;
      if (XPending(display) > 0) continue;
      int timeout = -1;
      if (made != 0) {
        if (now - made >= static_cast<Uint64>(kMapWaitMs)) {
          constexpr int kAnsweredMs = 200;
          fds[0].revents = 0;
          const int waited = process::WaitForEndOr(fds, 1, kAnsweredMs);
          if (waited != 0) return waited;
          EndForUnseenBox(title);
        }
        timeout = static_cast<int>(made + kMapWaitMs - now);
      }
      fds[0].revents = fds[1].revents = 0;
      const int waited = process::WaitForEndOr(fds, 2, timeout);
      if (waited < 0) return -1;
      if (fds[0].revents != 0) return 1;  // the box's end
      if ((fds[1].revents & (POLLHUP | POLLERR)) != 0) return 0;  // the display went: not the box's to tell
    }
  }

  // SDL takes a helper that is gone for one that failed, and tries the
  // next way to show the box (zenity, then its own helper): each is ended
  // as it comes, until SDL gives up and the box's end wakes the watcher. A
  // helper forks no event the watcher could wait on, so it looks again
  // every kHelperLookMs, only from the request on, until the box's end or
  // the request's deadline.
  void EndTheHelpers(pollfd& done) {
    constexpr int kHelperLookMs = 20;
    do {
      process::EndChildrenOf(guiThread_);
      done.revents = 0;
    } while (poll(&done, 1, kHelperLookMs) <= 0 && !watcher_.Stopping());
  }

  [[noreturn]] void EndForUnseenBox(const char* title) {
    process::EndChildrenOf(guiThread_);
    process::Line line;
    line << "the window manager did not show the message box \"" << title << "\" within " << kMapWaitMs
         << " ms; nobody can answer it";
    line.End(1);
  }

  pid_t guiThread_;
  Display* display_ = nullptr;
  Watcher watcher_;
};

}  // namespace

bool ShowBox(bool error, const char* x11Display, const char* titleUtf8, const char* textUtf8) {
  EndRequestsEndTheBox endRequests(x11Display, titleUtf8);
  Utf8MessageLocale locale;
  return SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : 0, titleUtf8, textUtf8, nullptr) == 0;
}

void EndForUnshownBox(const char* titleUtf8, const char* textUtf8) {
  process::Line line;
  line << "could not show the message box \"" << titleUtf8 << "\" (\"" << textUtf8 << "\"): " << SDL_GetError();
  line.End(1);
}

}  // namespace tolvane::platform::sdl
