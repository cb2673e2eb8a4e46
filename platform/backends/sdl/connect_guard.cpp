// The watch on a connection that locked itself up (see connect_guard.h).
#include "platform/backends/sdl/connect_guard.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/process/line.h"
#include "platform/process/threads.h"

namespace tolvane::platform::sdl {
namespace {

constexpr auto kStuckFor = std::chrono::milliseconds(1000);
constexpr auto kLook = std::chrono::milliseconds(50);

// Whether the thread `tid` is asleep in the kernel's futex wait.
bool WaitsOnFutex(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/wchan", static_cast<int>(tid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char wchan[64] = {};
  const ssize_t got = read(fd, wchan, sizeof wchan - 1);
  close(fd);
  // "futex_wait_queue" on older kernels, "__futex_wait" on newer ones.
  return got > 0 && std::strstr(wchan, "futex") != nullptr;
}

}  // namespace

ConnectGuard::ConnectGuard(const char* display) {
  const pid_t main = static_cast<pid_t>(syscall(SYS_gettid));
  try {
    watcher_ = std::thread([this, main, display] {
      auto stuckSince = std::chrono::steady_clock::time_point::max();
      while (!done_.load()) {
        std::this_thread::sleep_for(kLook);
        const auto now = std::chrono::steady_clock::now();
        if (process::ThreadsOfThisProcess() != 2 || !WaitsOnFutex(main)) {
          stuckSince = std::chrono::steady_clock::time_point::max();
        } else if (stuckSince == std::chrono::steady_clock::time_point::max()) {
          stuckSince = now;
        } else if (now - stuckSince >= kStuckFor && !done_.load()) {
          // The line allocates nothing: the allocator's lock may be what
          // the main thread waits on.
          process::Line line;
          line << "connecting to the display " << display << " failed, and Xlib locked itself up cleaning up after it "
               << "(an allocation failed: out of memory)";
          line.End(1);
        }
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: connecting goes on unwatched.
  }
}

ConnectGuard::~ConnectGuard() {
  done_.store(true);
  if (watcher_.joinable()) watcher_.join();
}

}  // namespace tolvane::platform::sdl
