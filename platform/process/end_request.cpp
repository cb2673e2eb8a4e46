// The end on request and its deadline (see end_request.h). Everything the
// handlers do is async-signal-safe: flags, alarm(2), the line, the
// children's end, _exit.
#include "platform/process/end_request.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/children.h"
#include "platform/process/line.h"

namespace tolvane::platform::process {
namespace {

volatile sig_atomic_t gRequests = 0;
sig_atomic_t gTaken = 0;  // the message loop's own count, main thread only

void OnEndRequest(int) {
  const int saved = errno;
  if (gRequests == 0) alarm((kEndGraceMs + 999) / 1000);
  if (gRequests < 1000000) gRequests = gRequests + 1;
  errno = saved;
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

bool TakeEndRequest() {
  if (gTaken >= gRequests) return false;
  gTaken = gRequests;
  return true;
}

}  // namespace tolvane::platform::process
