// The display going away (X server killed, Wayland compositor gone, an
// ssh -X link dropped): the program ends at once, with a message naming the
// display and exit status 1. Nothing may touch the dead connection after
// that, not even the destructors of the forms, so the process ends with
// _exit and runs no teardown.
//
// Xlib tells of a broken connection itself (XDisplayLost). SDL's Wayland
// driver at best turns it into a quit event, so there the connection is
// looked at then, and by a watcher for the times it never does.
//
// Limits: what SDL, Xlib and libwayland let be seen of their connections.
// Depends on: Xlib, libwayland-client, process/ (the line and the end, the
// crash cause).
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <thread>

struct wl_display;

namespace tolvane::platform::sdl {

// What the message names: the display the program connected to and what
// went, e.g. ("the X server went away", ":1"). Only the program says it,
// not a box's helper, a forked child of it (process/line.h).
void RememberDisplay(const char* kind, const char* name);

[[noreturn]] void EndForLostDisplay();

// Xlib's I/O error handler: called once the connection is broken (the
// message says whether the server went away or only closed ours), and must
// not give control back (its default handler calls exit, whose static
// destructors then block in Xlib on the dead connection).
int XDisplayLost(Display* display);

// Whether the local X server of `name` (":N", ":N.S", "unix:N") takes
// connections: a bare connect and close, no X handshake, so it is no client
// the server counts (its leaving does not make a server reset). False for a
// display over the network, which cannot be told.
bool XServerStillThere(const char* name);

// Ends the program when SDL's Wayland connection `display` (may be null) is
// dead for good.
void EndIfWaylandLost(wl_display* display);

// On a dead Wayland connection SDL may also spin for ever inside a call
// (showing a window, it waits for a configure that cannot come; libdecor's
// dispatch retries without end), or crash (in SDL_Init), out of the
// program's reach. So from before SDL connects, a connection of our own
// (the one the compositor was looked at with, compositor_check.h) is
// watched by a thread: the compositor closing it ends the program as a
// lost display, and so does a crash while it is closed. Once a window
// shows SDL's own connection, its error state is looked at too, ten times a
// second, until Stop.
class WaylandWatch {
 public:
  ~WaylandWatch() { Stop(); }
  void Start(wl_display* own);
  void Also(wl_display* sdl);
  void Stop();

 private:
  std::thread thread_;
  std::atomic<bool> closing_{false};
  std::atomic<wl_display*> sdl_{nullptr};
  wl_display* own_ = nullptr;
};

}  // namespace tolvane::platform::sdl
