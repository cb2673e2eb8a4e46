// A request to end (SIGTERM, SIGINT; see process/end_request.h) while a
// message box is up: the session wants the program gone, and nobody may be
// there to press OK. SDL draws the box in a forked helper and waits for it. So while
// a box is up, a watcher ends the helper once an end is asked for, the box
// goes away, and the message loop's quit ends the program as a close does.
// After such a request no further box is shown.
//
// Where no thread can be made (too few processes for the user), the box is
// shown without the watcher; the deadline of process/end_request.h then
// takes the helper away with the program. The helper is ended by
// process/children.h.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>

namespace tolvane::platform::sdl {

// For the lifetime of a box.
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
