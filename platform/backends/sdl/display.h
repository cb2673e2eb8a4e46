// The display the backend is connected to: the X server or the Wayland
// compositor, from before SDL connects until the program ends.
//
// Implemented:
//  - the connection's name for the messages, and the end when it is lost:
//    one line naming the display and what went, status 1, _exit (nothing may
//    touch a dead connection, not even the forms' destructors);
//  - X11: Xlib's I/O error handler (the server gone, or only our connection
//    closed: xkill, a reset), whether a local server still takes
//    connections, SDL's start tried again through a server's reset, and the
//    guard on Xlib locked up by a failed allocation while it connects
//    (display.cpp);
//  - Wayland: the compositor looked at before SDL meets it (SDL 2.26 crashes
//    in SDL_Init on one without a seat, or one that closes the connection at
//    once), and the watch on it: SDL's Wayland driver may spin for ever on a
//    dead connection or crash on it, out of the program's reach
//    (display_wayland.cpp).
// Limits: what Xlib, xcb and libwayland let be seen of their connections; a
// remote X server cannot be told from a gone one. Depends on: Xlib, xcb,
// libwayland-client, watcher.h, process/ (the line, the crash cause, the
// end on request, the thread count).
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>

#include "platform/backends/sdl/watcher.h"

struct wl_display;

namespace tolvane::platform::sdl {

// What the message names: the display the program connected to and what
// went, e.g. ("the X server went away", ":1").
void RememberDisplay(const char* kind, const char* name);

// "lost the connection to the display NAME (KIND)", status 1; from any
// thread, a signal handler or Xlib's error handler. A box's helper (a
// forked child of the program) just ends.
[[noreturn]] void EndForLostDisplay();

// --- X11 (display.cpp) ---

// Xlib's I/O error handler: called once the connection is broken; never
// returns (Xlib's own calls exit, whose static destructors then block in
// Xlib on the dead connection).
int XDisplayLost(Display* display);

// Whether the local X server of `name` (":N", ":N.S", "unix:N") takes
// connections now: a bare connect and close, no X handshake, so it is no
// client the server counts. False for a display over the network.
bool XServerStillThere(const char* name);

// Whether `name` is a local X display (":N", "unix:N") whose server is not
// there: SDL will try it, fail, and go on to Wayland.
bool LocalXServerMissing(const char* name);

// SDL_Init, and once more where the X server of `display` was resetting
// (it drops the connections it had not set up yet), for at most 1 s.
bool InitThroughServerResets(const char* display);

// Xlib (libX11 1.8) locks itself up when an allocation fails while it
// connects: cleaning up, it destroys a condition variable it never
// initialised and waits in pthread_cond_destroy for ever. So while SDL
// connects, a watcher waits on its own wake with a deadline of a second,
// and looks then (and at each further second) at the main thread: waiting
// on a futex with no other thread of the process left to wake it, it is
// stuck for good, and the program ends with a message and status 1. A
// server that is only slow keeps the thread in poll, and is left to answer.
// The guard's end wakes the watcher, which ends; it is not joined (a join
// would wait for the scheduler to run it once more), and is left out of
// the process's thread counts (process/threads.h) until it is gone. One
// guard in a process's life: a second one guards nothing. Where no thread
// or descriptor can be had, SDL connects unguarded.
class ConnectGuard {
 public:
  explicit ConnectGuard(const char* display);
  ~ConnectGuard();
  ConnectGuard(const ConnectGuard&) = delete;
  ConnectGuard& operator=(const ConnectGuard&) = delete;

 private:
  bool started_ = false;
};

// --- Wayland (display_wayland.cpp) ---

// A connection of our own to the compositor WAYLAND_DISPLAY names, when
// it is usable (it answers, and offers a seat). nullptr with what is wrong
// in `why` when it closes the connection or offers no seat; nullptr with
// `why` empty when no connection can be made at all.
wl_display* ConnectToUsableCompositor(std::string* why);

// Ends the program when SDL's Wayland connection `display` (may be null) is
// dead for good.
void EndIfWaylandLost(wl_display* display);

// The watch on the compositor, from before SDL connects: a watcher blocks
// in poll on our own connection (and on SDL's, once a window shows it, for
// its hang-up alone); the compositor closing either ends the program as a
// lost display, and so does a crash (SIGSEGV, SIGBUS) while ours is closed
// or closes within a second. Where no thread can be had, the connection is
// still looked at on every quit event and after every box, and the crash
// is still named so.
class WaylandWatch {
 public:
  ~WaylandWatch() { Stop(); }
  void Start(wl_display* own);
  bool Started() const { return own_ != nullptr; }
  void Also(wl_display* sdl);
  void Stop();

 private:
  void Watch(int wake);

  Watcher watcher_;
  std::atomic<wl_display*> sdl_{nullptr};
  wl_display* own_ = nullptr;
};

// SDL_Init connects to the user's session bus. Where there is none to be
// found (no DBUS_SESSION_BUS_ADDRESS, and no bus of this user's at
// $XDG_RUNTIME_DIR/bus, which every desktop session has), libdbus would
// "autolaunch" one: fork dbus-launch from this process while its watcher
// threads run, one of which may hold a lock (the allocator's) the child
// needs before it reaches exec, so that SDL_Init then waits on the child
// for ever; and a bus daemon would be left behind that outlives the
// program. So for SDL_Init the address names a bus that cannot be had:
// libdbus refuses it at once, without a fork, and SDL does not ask again.
// Without a session bus SDL makes no D-Bus calls, RealtimeKit's included;
// outside a desktop session polkit would refuse those anyway. The
// environment is put back afterwards, for the programs this one starts.
class NoSessionBusAutolaunch {
 public:
  NoSessionBusAutolaunch();
  ~NoSessionBusAutolaunch();
  NoSessionBusAutolaunch(const NoSessionBusAutolaunch&) = delete;
  NoSessionBusAutolaunch& operator=(const NoSessionBusAutolaunch&) = delete;

 private:
  bool set_ = false;
};

}  // namespace tolvane::platform::sdl
