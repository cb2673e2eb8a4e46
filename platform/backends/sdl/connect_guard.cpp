// The watch on a connection that locked itself up (see connect_guard.h).
#include "platform/backends/sdl/connect_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace tolvane::platform::sdl {
namespace {

constexpr auto kStuckFor = std::chrono::milliseconds(1000);
constexpr auto kLook = std::chrono::milliseconds(50);

int TasksOfThisProcess() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
  closedir(tasks);
  return count;
}

// Whether the thread `tid` is asleep in the kernel's futex wait.
bool WaitsOnFutex(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/wchan", static_cast<int>(tid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char wchan[64] = {};
  const ssize_t got = read(fd, wchan, sizeof wchan - 1);
  close(fd);
  return got > 0 && std::strncmp(wchan, "futex", 5) == 0;
}

}  // namespace

ConnectGuard::ConnectGuard(const char* display) {
  const pid_t main = static_cast<pid_t>(syscall(SYS_gettid));
  // Made now: the watcher must not allocate (the allocator's lock may be
  // what the main thread waits on).
  char text[512];
  const int n = std::snprintf(text, sizeof text,
                              "%s: connecting to the display %s failed, and Xlib locked itself up cleaning up after it "
                              "(an allocation failed: out of memory)\n",
                              program_invocation_short_name, display != nullptr ? display : "");
  const std::string message(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  try {
    watcher_ = std::thread([this, main, message] {
      auto stuckSince = std::chrono::steady_clock::time_point::max();
      while (!done_.load()) {
        std::this_thread::sleep_for(kLook);
        const auto now = std::chrono::steady_clock::now();
        if (TasksOfThisProcess() != 2 || !WaitsOnFutex(main)) {
          stuckSince = std::chrono::steady_clock::time_point::max();
        } else if (stuckSince == std::chrono::steady_clock::time_point::max()) {
          stuckSince = now;
        } else if (now - stuckSince >= kStuckFor && !done_.load()) {
          const ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
          (void)ignored;
          _exit(1);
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
