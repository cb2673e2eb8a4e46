// A crash says where it happened. Under tight limits (ulimit -v, -s) the
// GL driver or the program itself can die of SIGSEGV or SIGBUS; the
// process still dies of the signal, but first writes one line on stderr
// naming the signal and the file whose code was running:
//   tolvane-points: SIGSEGV in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
// The handler runs on a stack of its own (a stack overflow leaves none) and
// uses only async-signal-safe calls: open, read, write, close, raise.
// Sanitized builds keep the sanitizers' own, fuller report.
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/entry/fatal_signals.h"

namespace tolvane::platform {
namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

alignas(16) char gAltStack[64 * 1024];

void Put(char* line, std::size_t* at, std::size_t size, const char* text) {
  while (*text != '\0' && *at + 1 < size) line[(*at)++] = *text++;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    default: return "a fatal signal";
  }
}

std::uintptr_t ParseHex(const char* text, std::size_t* at, std::size_t end) {
  std::uintptr_t value = 0;
  for (; *at < end; ++*at) {
    const char c = text[*at];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uintptr_t>(digit);
  }
  return value;
}

// The file mapped at `address`, from /proc/self/maps, into `path`; false
// when the address lies in no file's mapping (or cannot be told).
bool FileAt(std::uintptr_t address, char* path, std::size_t size) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[640];
  std::size_t length = 0;
  bool found = false;
  char chunk[1024];
  ssize_t got;
  while (!found && (got = read(fd, chunk, sizeof chunk)) > 0) {
    for (ssize_t i = 0; i < got && !found; ++i) {
      if (chunk[i] != '\n') {
        if (length + 1 < sizeof line) line[length++] = chunk[i];
        continue;
      }
      // "start-end perms offset dev inode   path"
      std::size_t at = 0;
      const std::uintptr_t start = ParseHex(line, &at, length);
      ++at;
      const std::uintptr_t end = ParseHex(line, &at, length);
      if (address >= start && address < end) {
        std::size_t p = at;
        for (int field = 0; field < 4 && p < length; ++field) {  // perms, offset, dev, inode
          while (p < length && line[p] == ' ') ++p;
          while (p < length && line[p] != ' ') ++p;
        }
        while (p < length && line[p] == ' ') ++p;
        if (p < length && length - p < size) {
          std::memcpy(path, line + p, length - p);
          path[length - p] = '\0';
          found = true;
        }
        break;
      }
      length = 0;
    }
  }
  close(fd);
  return found;
}

std::uintptr_t CodeAddress(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

int gReported = 0;
pid_t gProgram = 0;

void OnFatalSignal(int signal, siginfo_t*, void* context) {
  // A child forked without exec (the helper SDL forks to show a message
  // box) inherits the handler: its crash is not the program's to report.
  if (getpid() != gProgram) {
    raise(signal);
    return;
  }
  // Threads crashing at once (the driver's threads on a small stack): one
  // line; the others wait for the signal to end the process.
  if (__atomic_exchange_n(&gReported, 1, __ATOMIC_SEQ_CST) != 0) {
    for (;;) pause();
  }
  const int saved = errno;
  char line[768];
  std::size_t at = 0;
  Put(line, &at, sizeof line, program_invocation_short_name);
  Put(line, &at, sizeof line, ": ");
  Put(line, &at, sizeof line, SignalName(signal));
  char path[512];
  const std::uintptr_t code = CodeAddress(context);
  if (code != 0 && FileAt(code, path, sizeof path)) {
    Put(line, &at, sizeof line, " in ");
    Put(line, &at, sizeof line, path);
  } else {
    Put(line, &at, sizeof line, " in code of no file (the GL driver's generated code, or the stack)");
  }
  line[at++] = '\n';
  const ssize_t ignored = write(STDERR_FILENO, line, at);
  (void)ignored;
  errno = saved;
  // The handler was reset to the default on entry: the signal ends the
  // process as it would have without us.
  raise(signal);
}

}  // namespace

void InstallFatalSignalReport() {
  stack_t stack{};
  stack.ss_sp = gAltStack;
  stack.ss_size = sizeof gAltStack;
  if (sigaltstack(&stack, nullptr) != 0) return;
  gProgram = getpid();
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(signal, &action, nullptr);
}

#else

}  // namespace

void InstallFatalSignalReport() {}

#endif

}  // namespace tolvane::platform
