// The process's descriptors and SIGPIPE (see limits.h).
#include "platform/process/limits.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tolvane::platform::process {

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int made = open("/dev/null", O_RDWR);
    // open returns the lowest free number, and the lower descriptors have been dealt with by now,
    // so made is normally fd itself; closing it then would undo the repair.
    if (made >= 0 && made != fd) {
      dup2(made, fd);
      close(made);
    }
  }
}

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

bool DescriptorsLeft(int count) {
  int fds[16];
  int opened = 0;
  bool left = true;
  // The files stay open together until the count is reached, since opening and closing them one by
  // one would only prove that a single descriptor is free.
  for (; opened < count && opened < 16; ++opened) {
    fds[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fds[opened] < 0) {
      // Only the process's own limit counts as too few; another failure, such as a missing
      // /dev/null, says nothing about it and leaves the answer true.
      left = errno != EMFILE;
      break;
    }
  }
  while (opened > 0) close(fds[--opened]);
  return left;
}

std::string TooFewDescriptors() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as unset, so an empty DISPLAY falls through to
  // WAYLAND_DISPLAY.
  const std::string named = display != nullptr && *display != '\0'   ? display
                            : wayland != nullptr && *wayland != '\0' ? wayland
                                                                     : "(none)";
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return "too few file descriptors to connect to the display " + named + " and start the GL driver (the limit is " +
         std::to_string(limit.rlim_cur) + ", see ulimit -n)";
}

}  // namespace tolvane::platform::process
