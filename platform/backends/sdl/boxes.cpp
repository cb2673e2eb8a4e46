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

// Whether `window` or a window below it (a window manager's frame holds
// the box) is viewable and titled `title` (_NET_WM_NAME or WM_NAME).
bool ViewableTitled(Display* display, ::Window window, const char* title, int depth) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return false;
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
    if (same) return true;
  }
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  bool found = false;
  if (depth > 0 && XQueryTree(display, window, &root, &parent, &children, &n) != 0) {
    for (unsigned int i = 0; i < n && !found; ++i) found = ViewableTitled(display, children[i], title, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Whether a box titled `title` is on the X display `name`, viewable: one
// look, on a connection of the watcher's own. True where it cannot be told
// (no connection to be had: too few descriptors, say).
bool BoxOnScreen(const char* name, const char* title) {
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return true;
  const ::Window root = DefaultRootWindow(display);
  ::Window rootReturn = 0, parent = 0, *tops = nullptr;
  unsigned int n = 0;
  bool found = false;
  if (XQueryTree(display, root, &rootReturn, &parent, &tops, &n) != 0) {
    for (unsigned int i = n; i > 0 && !found; --i) found = ViewableTitled(display, tops[i - 1], title, 2);
  }
  if (tops != nullptr) XFree(tops);
  XCloseDisplay(display);
  return found;
}

// For the lifetime of a box: the watcher waits for a request to end, or
// for the box's end, and ends the helper on a request. On X11 it also
// looks, once the box has been up as long as the main window's map may
// take (kMapWaitMs), whether the box is on the screen: a window manager
// that is hung or stopped shows no box, and nobody can press its OK.
class EndRequestsEndTheBox {
 public:
  EndRequestsEndTheBox(const char* x11Display, const char* title)
      : guiThread_(static_cast<pid_t>(syscall(SYS_gettid))) {
    watcher_.Start([this, x11Display, title](int wake) {
      pollfd done{wake, POLLIN, 0};
      int waited = process::WaitForEndOr(&done, 1, x11Display != nullptr ? kMapWaitMs : -1);
      if (waited == 0 && !BoxOnScreen(x11Display, title)) {
        // Not there: unless the box has just been answered, and SDL is
        // about to return, nobody is going to see it.
        constexpr int kAnsweredMs = 200;
        done.revents = 0;
        waited = process::WaitForEndOr(&done, 1, kAnsweredMs);
        if (waited == 0) EndForUnseenBox(title);
      }
      if (waited == 0) waited = process::WaitForEndOr(&done, 1, -1);
      if (waited < 0) process::EndChildrenOf(guiThread_);
    });
  }
  ~EndRequestsEndTheBox() {
    watcher_.Stop();
    // On Wayland SDL may return from its wait for zenity with the dialog
    // still up.
    if (process::EndRequested()) process::EndChildrenOf(guiThread_);
  }
  EndRequestsEndTheBox(const EndRequestsEndTheBox&) = delete;
  EndRequestsEndTheBox& operator=(const EndRequestsEndTheBox&) = delete;

 private:
  [[noreturn]] void EndForUnseenBox(const char* title) {
    process::EndChildrenOf(guiThread_);
    process::Line line;
    line << "the window manager did not show the message box \"" << title << "\" within " << kMapWaitMs
         << " ms; nobody can answer it";
    line.End(1);
  }

  pid_t guiThread_;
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
