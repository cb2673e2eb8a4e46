// A crash says where it happened. Under tight limits (ulimit -v, -s), or
// when an allocation fails, the GL driver, Xlib or the program itself can
// die of SIGSEGV or SIGBUS; the process writes one line on stderr naming
// the signal and the file whose code was running, and ends with status 1,
// as for any other failure:
//   tolvane-points: SIGSEGV in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
// The handler runs on a stack of its own (a stack overflow leaves none) and
// uses only async-signal-safe calls: open, read, write, close, raise, _exit.
// An abort is a library giving up: an exception nobody caught (std::bad_alloc
// thrown inside LLVM), a failed assertion (Xlib's), LLVM's or libdbus's "out
// of memory". The library has said what it could; the program adds one line
// naming the cause (out of memory, for an uncaught std::bad_alloc) or the
// library that gave up, and ends with status 1, as for any other failure:
//   tolvane-points: aborted by /usr/lib/x86_64-linux-gnu/libX11.so.6 (...)
// Sanitized builds keep the sanitizers' own, fuller report.
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>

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
    case SIGABRT: return "SIGABRT";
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

// The library that called abort: the first return address on the aborting
// thread's stack that lies in a file's code other than the C and C++
// run-times' (abort, raise, std::terminate). Read from /proc/self/maps.
char gMaps[256 * 1024];

struct Range {
  std::uintptr_t start, end;
  std::size_t path;  // offset into gMaps, 0: none
};
Range gCode[512];

bool IsRuntime(const char* path) {
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  return std::strncmp(name, "libc.so", 7) == 0 || std::strncmp(name, "libstdc++.so", 12) == 0 ||
         std::strncmp(name, "libgcc_s.so", 11) == 0;
}

bool AbortingLibrary(std::uintptr_t stack, char* path, std::size_t size) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t length = 0;
  ssize_t got;
  while (length + 1 < sizeof gMaps && (got = read(fd, gMaps + length, sizeof gMaps - 1 - length)) > 0) {
    length += static_cast<std::size_t>(got);
  }
  close(fd);
  gMaps[length] = '\0';
  // The code ranges, and the end of the stack's own mapping.
  std::size_t ranges = 0;
  std::uintptr_t stackEnd = 0;
  for (std::size_t line = 0; line < length;) {
    std::size_t eol = line;
    while (eol < length && gMaps[eol] != '\n') ++eol;
    std::size_t at = line;
    const std::uintptr_t start = ParseHex(gMaps, &at, eol);
    ++at;
    const std::uintptr_t end = ParseHex(gMaps, &at, eol);
    ++at;
    const bool code = at + 2 < eol && gMaps[at + 2] == 'x';
    std::size_t p = at;
    for (int field = 0; field < 4 && p < eol; ++field) {  // perms, offset, dev, inode
      while (p < eol && gMaps[p] == ' ') ++p;
      while (p < eol && gMaps[p] != ' ') ++p;
    }
    while (p < eol && gMaps[p] == ' ') ++p;
    if (stack >= start && stack < end) stackEnd = end;
    if (code && p < eol && gMaps[p] == '/' && ranges < sizeof gCode / sizeof gCode[0]) {
      gMaps[eol] = '\0';
      if (!IsRuntime(gMaps + p)) gCode[ranges++] = {start, end, p};
    }
    line = eol + 1;
  }
  if (stackEnd == 0) return false;
  const std::uintptr_t until = stackEnd - stack > 256 * 1024 ? stack + 256 * 1024 : stackEnd;
  for (std::uintptr_t word = stack & ~static_cast<std::uintptr_t>(7); word + 8 <= until; word += 8) {
    const std::uintptr_t value = *reinterpret_cast<const std::uintptr_t*>(word);
    for (std::size_t i = 0; i < ranges; ++i) {
      if (value >= gCode[i].start && value < gCode[i].end) {
        const char* name = gMaps + gCode[i].path;
        const std::size_t n = std::strlen(name);
        if (n >= size) return false;
        std::memcpy(path, name, n + 1);
        return true;
      }
    }
  }
  return false;
}

std::uintptr_t StackAddress(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
  return 0;
#endif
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
  if (signal == SIGABRT) {
    char path[512];
    const std::uintptr_t stack = StackAddress(context);
    Put(line, &at, sizeof line, "aborted by ");
    Put(line, &at, sizeof line, stack != 0 && AbortingLibrary(stack, path, sizeof path) ? path : "a library");
    Put(line, &at, sizeof line, " (SIGABRT: it gave up, with its own message above, if any); ending with status 1\n");
    const ssize_t ignored = write(STDERR_FILENO, line, at);
    (void)ignored;
    _exit(1);
  }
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
  _exit(1);
}

// An exception nobody caught: named, then status 1. std::bad_alloc is an
// allocation that failed, here or inside a library (LLVM throws it).
[[noreturn]] void OnTerminate() {
  const char* cause = "an exception that nothing caught";
  const char* what = "";
  try {
    if (std::exception_ptr thrown = std::current_exception()) std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    cause = "out of memory: an allocation failed (std::bad_alloc)";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  char line[768];
  std::size_t at = 0;
  Put(line, &at, sizeof line, program_invocation_short_name);
  Put(line, &at, sizeof line, ": ");
  Put(line, &at, sizeof line, cause);
  if (*what != '\0') {
    Put(line, &at, sizeof line, ": ");
    Put(line, &at, sizeof line, what);
  }
  Put(line, &at, sizeof line, "; ending with status 1");
  line[at++] = '\n';
  const ssize_t ignored = write(STDERR_FILENO, line, at);
  (void)ignored;
  _exit(1);
}

}  // namespace

void InstallFatalSignalReport() {
  std::set_terminate(&OnTerminate);
  stack_t stack{};
  stack.ss_sp = gAltStack;
  stack.ss_size = sizeof gAltStack;
  if (sigaltstack(&stack, nullptr) != 0) return;
  gProgram = getpid();
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

#else

}  // namespace

void InstallFatalSignalReport() {}

#endif

}  // namespace tolvane::platform
