// The end on request (see end_request.h). Everything the handlers do is
// async-signal-safe: flags, alarm(2), write(2), open/read/kill, _exit.
#include "platform/backends/sdl/end_request.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tolvane::platform::sdl {
namespace {

volatile sig_atomic_t gRequests = 0;
sig_atomic_t gTaken = 0;  // the message loop's own count, main thread only

// Written when the deadline ends the process; made before any request.
char gOverdueText[256] = "";
int gOverdueLength = 0;

// The processes this process has started and not yet reaped, from
// /proc/self/task/<pid>/children (the main thread's, which shows the boxes):
// a message box's helper, left on the screen if it outlived us.
void KillChildren() {
  char path[64] = "/proc/self/task/";
  // The pid in decimal, without the C library's formatting.
  char digits[16];
  int n = 0;
  for (pid_t pid = getpid(); pid > 0 && n < 15; pid /= 10) digits[n++] = static_cast<char>('0' + pid % 10);
  int at = 16;
  while (n > 0) path[at++] = digits[--n];
  const char tail[] = "/children";
  for (char c : tail) path[at++] = c;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char text[512];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  long child = 0;
  for (ssize_t i = 0; i < got; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      child = child * 10 + (text[i] - '0');
    } else {
      if (child > 0) kill(static_cast<pid_t>(child), SIGKILL);
      child = 0;
    }
  }
  if (child > 0) kill(static_cast<pid_t>(child), SIGKILL);
}

void OnEndRequest(int) {
  const int saved = errno;
  if (gRequests == 0) alarm((kEndGraceMs + 999) / 1000);
  if (gRequests < 1000000) gRequests = gRequests + 1;
  errno = saved;
}

// The deadline: the program did not end in time after a request.
void OnOverdue(int) {
  if (gRequests == 0) return;  // not ours
  const ssize_t ignored = write(STDERR_FILENO, gOverdueText, static_cast<size_t>(gOverdueLength));
  (void)ignored;
  KillChildren();
  _exit(0);
}

void Append(const char* text, int* at) {
  while (*text != '\0' && *at < static_cast<int>(sizeof gOverdueText) - 1) gOverdueText[(*at)++] = *text++;
}

// At the earliest moment the program's own code can run: from the
// executable's preinit array, which the dynamic loader calls once it has
// mapped the program and its libraries, before any library's initialiser
// and any static constructor. Until then a SIGTERM ends the process the
// default way (by the signal): the first few milliseconds, while the loader
// maps some sixty libraries. The C library is not initialised yet (not even
// program_invocation_short_name), so the text is made by hand, from argv[0].
void InstallEndHandler(int argc, char** argv, char**) {
  const char* name = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "tolvane";
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '/' && c[1] != '\0') name = c + 1;
  }
  char digits[12];
  int n = 0;
  for (int ms = kEndGraceMs; ms > 0 && n < 11; ms /= 10) digits[n++] = static_cast<char>('0' + ms % 10);
  char grace[12];
  for (int i = 0; i < n; ++i) grace[i] = digits[n - 1 - i];
  grace[n] = '\0';
  int at = 0;
  Append(name, &at);
  Append(": still running ", &at);
  Append(grace, &at);
  Append(" ms after the request to end; ending now\n", &at);
  gOverdueText[at] = '\0';
  gOverdueLength = at;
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

}  // namespace tolvane::platform::sdl
