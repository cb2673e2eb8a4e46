// The end on request and its deadline (see end_request.h). Everything the
// handlers do is async-signal-safe: flags, alarm(2), the line, the
// children's end, _exit.
#include "platform/process/end_request.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/process/children.h"
#include "platform/process/line.h"

namespace tolvane::platform::process {
namespace {

volatile sig_atomic_t gRequests = 0;
sig_atomic_t gTaken = 0;  // the message loop's own count, main thread only
int gWake = -1;  // the eventfd: readable once a request has come, never read

void OnEndRequest(int) {
  const int saved = errno;
  if (gRequests == 0) alarm((kEndGraceMs + 999) / 1000);
  if (gRequests < 1000000) gRequests = gRequests + 1;
  if (gWake >= 0) {
    const std::uint64_t one = 1;
    const ssize_t ignored = write(gWake, &one, sizeof one);
    (void)ignored;
  }
  errno = saved;
}

// An eventfd above the standard descriptors: the program may have been
// started with one of them closed, and it is opened on /dev/null later.
int MakeWake() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return high;
}

long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The deadline: the program did not end in time after a request.
void OnOverdue(int) {
  if (gRequests == 0) return;  // not ours
  Line line;
  line << "still running " << kEndGraceMs << " ms after the request to end; ending now";
  line.Write();
  EndChildrenOf(getpid());
  _exit(0);
}

}  // namespace

void InstallEndRequest() {
  if (gWake < 0) gWake = MakeWake();
  struct sigaction action {};
  action.sa_handler = &OnEndRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = &OnOverdue;
  sigaction(SIGALRM, &action, nullptr);
}

bool EndRequested() { return gRequests != 0; }

int EndRequestDescriptor() { return gWake; }

void EndAsRequested() {
  EndChildrenOf(getpid());
  _exit(0);
}

int WaitForEndOr(pollfd* fds, int count, int timeoutMs) {
  constexpr int kMost = 8;
  pollfd all[kMost + 1];
  if (count > kMost) count = kMost;
  for (int i = 0; i < count; ++i) all[i] = fds[i];
  all[count] = pollfd{gWake, POLLIN, 0};
  const long deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  for (;;) {
    if (EndRequested()) return -1;
    int wait = -1;
    if (deadline >= 0) {
      const long left = deadline - NowMs();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    const int ready = poll(all, static_cast<nfds_t>(gWake >= 0 ? count + 1 : count), wait);
    if (ready < 0 && errno == EINTR) continue;
    if (EndRequested()) return -1;
    if (ready <= 0) return ready;
    for (int i = 0; i < count; ++i) fds[i].revents = all[i].revents;
    return ready;
  }
}

bool TakeEndRequest() {
  if (gTaken >= gRequests) return false;
  gTaken = gRequests;
  return true;
}

}  // namespace tolvane::platform::process
