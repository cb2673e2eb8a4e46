// SIGTERM (or SIGINT) while a message box is up: the session wants the
// program gone, and nobody may be there to press OK. SDL draws the box in a
// forked helper and waits for it, and its own signal handler only queues a
// quit event. So while a box is up, a request to end also ends the helper,
// the box goes away, and the queued quit ends the program as a close does.
// After such a request no further box is shown.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>

namespace tolvane::platform::sdl {

// True once a SIGTERM or SIGINT came while a box was up.
bool EndRequested();

// For the lifetime of a box: our handler in SDL's place, and a watcher
// that ends the box's helper once an end is asked for.
class EndRequestsEndTheBox {
 public:
  EndRequestsEndTheBox();
  ~EndRequestsEndTheBox();
  EndRequestsEndTheBox(const EndRequestsEndTheBox&) = delete;
  EndRequestsEndTheBox& operator=(const EndRequestsEndTheBox&) = delete;

 private:
  pid_t guiThread_;
  std::atomic<bool> done_{false};
  std::atomic<bool> running_{false};
  std::thread watcher_;
};

}  // namespace tolvane::platform::sdl
