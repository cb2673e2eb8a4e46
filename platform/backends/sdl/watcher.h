// A watcher: a thread of the backend's that blocks in poll(2) on what it
// watches, the request to end (process/end_request.h) and a descriptor of
// its own (an eventfd) through which the GUI thread wakes it to stop or to
// look again. It never sleeps to look: each one wakes only when something
// it watches happens, or at a deadline it is given.
//
// Implemented: start (returning once the thread runs: a box's helper is
// forked right after, and a thread still starting may hold an allocator's
// lock, which a forked child would wait on for ever), wake, stop and join.
// Limits: where no thread or no eventfd can be had (too few processes or
// descriptors for the user), Start returns false and the caller goes on
// unwatched, as each watcher's header says. Depends on: the C library.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace tolvane::platform::sdl {

class Watcher {
 public:
  Watcher() = default;
  ~Watcher() { Stop(); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Runs `body(wake)` on a thread of its own; `wake` is the eventfd that
  // becomes readable at each Wake and at Stop (the body reads it, see
  // TakeWake). False when no thread could be had.
  bool Start(std::function<void(int wake)> body);
  // Wakes the body: something it watches has changed.
  void Wake();
  // True once Stop was called: the body returns.
  bool Stopping() const { return stopping_.load(); }
  // Stops the body (wakes it, with Stopping true) and joins it.
  void Stop();

  // Empties `wake` (an eventfd): after a wake, the body polls again.
  static void TakeWake(int wake);

 private:
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};
  int wake_ = -1;
};

}  // namespace tolvane::platform::sdl
