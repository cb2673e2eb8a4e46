// A private weston for the end-to-end tests: the headless backend with the
// GL renderer and (by default) the kiosk shell, so every toplevel fills the
// one output, in its own XDG_RUNTIME_DIR under a random socket name. The test-seat
// module (weston_test_seat.c) gives it the seat a desktop has and a control
// pipe for what a user or the compositor does to a window; weston-debug
// shows the protocol, which is where window titles are read; and
// weston-screenshooter takes pictures of the output.
//
// With `xwayland`, weston also runs an X server (Xwayland, started on the
// first X connection) whose display it picks itself, like a desktop
// session's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "xharness.h"

namespace tolvane::xh {

struct WestonOptions {
  int width = 640, height = 480;
  bool xwayland = false;
  // kiosk-shell: every toplevel fills the output, undecorated. With
  // "desktop-shell.so", a desktop with a panel and framed windows.
  std::string shell = "kiosk-shell.so";
  // The test-seat module's seat, as a desktop has; off: a compositor with
  // no wl_seat at all (the module's control commands are then not there).
  bool seat = true;
};

// One set_title request seen in the protocol stream.
struct TitleChange {
  std::string client;  // weston's name for the connection, e.g. "0x5634b3e5f480"
  std::string title;
};

class WestonServer {
 public:
  explicit WestonServer(WestonOptions options = {});
  ~WestonServer();
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  const std::string& runtimeDir() const { return runtimeDir_; }
  const std::string& socket() const { return socket_; }  // WAYLAND_DISPLAY
  std::string socketPath() const { return runtimeDir_ + "/" + socket_; }
  // The environment a Wayland client of this compositor needs.
  void addClientEnvironment(ProcessOptions& options) const;
  pid_t pid() const { return weston_->pid(); }
  Process& process() { return *weston_; }
  std::string log() const { return weston_->stderrText(); }

  // Lets `uid` connect too: the runtime directory becomes searchable (not
  // readable) by others and the socket belongs to that user. Such a client
  // is given the socket's full path as WAYLAND_DISPLAY, and a runtime
  // directory of its own (GTK will not start without one); returns that.
  std::string allowUser(uid_t uid);

  // The X display of its Xwayland (":N"), from weston's log.
  const std::string& xDisplay() const { return xDisplay_; }

  // A command for the test-seat module (see weston_test_seat.c); waits
  // until weston has carried it out and returns how many windows it
  // concerned.
  int command(const std::string& line);
  // What the compositor does to a window of client `pid`.
  // The toplevels of `client` on screen. A close or a new size from the
  // compositor reaches only those: a window whose title is set but whose
  // first frame weston has not yet shown is not one of them.
  int shown(pid_t client) { return command("shown " + std::to_string(client)); }
  // Waits (up to `timeout`, scaled) until `client` has a toplevel on screen.
  bool waitShown(pid_t client, Millis timeout);
  int close(pid_t client) { return command("close " + std::to_string(client)); }
  int resize(pid_t client, int width, int height);
  // Returns 0 when no surface has the keyboard focus (the key went nowhere).
  int pressKey(unsigned evdevCode) { return command("key " + std::to_string(evdevCode)); }
  int pressEscape() { return pressKey(1); }
  int pressReturn() { return pressKey(28); }
  void outputsOff() { command("sleep"); }
  void outputsOn() { command("wake"); }

  // Every set_title so far, in order.
  std::vector<TitleChange> titles() const;
  // The titles set by the client that first set `first` (a program's own
  // connection), in order; empty while no client has set it.
  std::vector<std::string> titlesOfClientThatSet(const std::string& first) const;
  // True once some client has set `title` (or a title starting with it).
  bool titleSeen(const std::string& titleOrPrefix) const;
  // The protocol stream so far (for failure messages).
  std::string protocol() const;

  // The output as a picture, taken by weston-screenshooter.
  Image screenshot();

  // Ends weston at once (SIGKILL), as a crash of the compositor would.
  void kill();
  // The same, then waits until it is gone (its connections closed), for at
  // most `limit`: on a busy machine a SIGKILLed weston with its renderer's
  // threads was seen to take more than 5 s to go. False if still there.
  bool killAndWaitGone(Millis limit);

 private:
  std::unique_ptr<Process> weston_;
  std::unique_ptr<Process> debug_;
  std::string runtimeDir_, socket_, control_, protocolPath_, xDisplay_;
  std::vector<std::string> userRuntimeDirs_;
  int commands_ = 0;
};

}  // namespace tolvane::xh
