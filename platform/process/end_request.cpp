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

// The earliest moment the program's own code can run: the executable's
// preinit array, which the dynamic loader calls once it has mapped the
// program and its libraries, before any library's initialiser and any
// static constructor. The case that needs it: a SIGTERM in the first ~25 ms
// ended the program by the signal (20 of 51 runs, while the libraries'
// initialisers ran); the end-to-end test
// HostileSigterm.EndsWithStatusZero/whileTheLibrariesInitialise holds a
// preloaded library's initialiser on a FIFO and sends SIGTERM then
// (tests/e2e/hostile_e2e.cpp, held_initialiser.c). The C library
// is not initialised yet (not even program_invocation_short_name), so the
// name comes from argv[0].
void InstallEndHandler(int argc, char** argv, char**) {
  RememberProgram(argc > 0 && argv != nullptr ? argv[0] : nullptr);
  struct sigaction action {};
  action.sa_handler = &OnEndRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = &OnOverdue;
  sigaction(SIGALRM, &action, nullptr);
}

__attribute__((section(".preinit_array"), used)) void (*gInstallEndHandler)(int, char**, char**) =
    &InstallEndHandler;

}  // namespace

bool EndRequested() { return gRequests != 0; }

bool TakeEndRequest() {
  if (gTaken >= gRequests) return false;
  gTaken = gRequests;
  return true;
}

}  // namespace tolvane::platform::process
