// The end on request and its deadline (see end_request.h). Everything the
// handlers do is async-signal-safe: flags, alarm(2), the line, the
// children's end, _exit.
#include "platform/process/end_request.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

// Ending means every thread of the process runs once more, to take the
// kill of the group exit. Mesa's shader-cache writer ("NAME:disk$0") puts
// itself at nice 19 with SCHED_BATCH, which a saturated machine schedules
// so seldom that the process was seen still there seconds after its
// deadline had ended it; and an ordinary user may not raise a thread's
// priority again. So the program does without that cache: its few
// fixed-function shaders compile in milliseconds. A user who sets the
// variable keeps their own choice.
__attribute__((constructor(103))) void DoWithoutShaderCacheThread() {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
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
