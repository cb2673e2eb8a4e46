// The backend's watcher threads (see watcher.h).
#include "platform/backends/sdl/watcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace tolvane::platform::sdl {

// May be called again after Stop, but not before: assigning over a joinable std::thread terminates
// the program.
bool Watcher::Start(std::function<void(int wake)> body) {
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) return false;
  stopping_.store(false);
  running_.store(false);
  try {
    thread_ = std::thread([this, body = std::move(body)] {
      running_.store(true);
      body(wake_);
    });
  } catch (const std::system_error&) {
    close(wake_);
    wake_ = -1;
    return false;
  }
  while (!running_.load()) std::this_thread::yield();
  return true;
}

void Watcher::Wake() {
  if (wake_ < 0) return;
  const std::uint64_t one = 1;
  const ssize_t ignored = write(wake_, &one, sizeof one);
  (void)ignored;
}

void Watcher::Stop() {
  if (!thread_.joinable()) return;
  // Set before the wake: a body woken first could still see Stopping false, poll again and leave
  // the join waiting.
  stopping_.store(true);
  Wake();
  thread_.join();
  // Closed only after the join, as the body may use the descriptor until it returns.
  close(wake_);
  wake_ = -1;
}

void Watcher::TakeWake(int wake) {
  // One read resets the eventfd's counter, so three wakes before it count as one.
  std::uint64_t count = 0;
  const ssize_t ignored = read(wake, &count, sizeof count);
  (void)ignored;
}

}  // namespace tolvane::platform::sdl
