// Xlib (libX11 1.8) locks itself up when an allocation fails while it
// connects: XOpenDisplay, cleaning up after the failure, destroys a
// condition variable it never initialised and waits in pthread_cond_destroy
// for ever. So while SDL connects, a watcher looks at the main thread: if it
// waits on a futex for a second with no other thread of the process running
// (nobody left who could wake it), it is stuck for good, and the program
// ends with a message and status 1. A server that is only slow keeps the
// thread waiting in poll, not on a futex, and is left to answer.
//
// Limits: only while SDL connects, and only where a thread can be had.
// Depends on: /proc (the main thread's wait channel), process/line.h.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>

namespace tolvane::platform::sdl {

class ConnectGuard {
 public:
  // `display` must outlive the guard (the environment's DISPLAY).
  explicit ConnectGuard(const char* display);
  ~ConnectGuard();
  ConnectGuard(const ConnectGuard&) = delete;
  ConnectGuard& operator=(const ConnectGuard&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

}  // namespace tolvane::platform::sdl
