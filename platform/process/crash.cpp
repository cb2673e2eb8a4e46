// The crash line (see crash.h).
#include "platform/process/crash.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <new>

#include "platform/process/line.h"
#include "platform/process/maps.h"

namespace tolvane::platform::process {
namespace {

volatile CrashCause gCause = nullptr;

// The signals whose default would end the process, other than those the
// end on request takes (SIGTERM, SIGINT, SIGHUP, SIGALRM), SIGPIPE (ignored,
// limits.h), SIGQUIT (its core is what a user asks for) and SIGKILL:
// faults the process made itself, with the place they happened, and the
// others, which come from a limit or from another process. Real-time
// signals are added at install time (SIGRTMIN is the C library's to say).
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kOthers[] = {SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU, SIGXFSZ,
#if defined(SIGSTKFLT)
                           SIGSTKFLT,
#endif
#if defined(SIGPWR)
                           SIGPWR,
#endif
};

int gRealtimeFirst = 0, gRealtimeLast = -1;

const char* SignalName(int signal) {
  switch (signal) {
    case SIGABRT: return "SIGABRT";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
#if defined(SIGSTKFLT)
    case SIGSTKFLT: return "SIGSTKFLT";
#endif
#if defined(SIGPWR)
    case SIGPWR: return "SIGPWR";
#endif
    case SIGIO: return "SIGIO";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    default: return nullptr;
  }
}

// "SIGUSR1", "SIGRTMIN+3", or "signal 40".
Line& WriteSignal(Line& line, int signal) {
  if (const char* name = SignalName(signal)) return line << name;
  if (signal >= gRealtimeFirst && signal <= gRealtimeLast) return line << "SIGRTMIN+" << (signal - gRealtimeFirst);
  return line << "signal " << signal;
}

// The line of a signal that is no fault of the process's own (or one sent
// as if it were): who sent it, or which limit it stands for.
[[noreturn]] void EndForOtherSignal(Line& line, int signal, const siginfo_t* info) {
  WriteSignal(line, signal);
  if (info != nullptr && info->si_code <= 0 && info->si_pid != getpid()) {
    // Another process asked for it (kill, tgkill, sigqueue).
    line << " sent by process " << static_cast<long>(info->si_pid) << " (user " << static_cast<long>(info->si_uid)
         << ")";
  } else {
    switch (signal) {
      case SIGXCPU: line << ": the limit of CPU time was reached (ulimit -t)"; break;
      case SIGXFSZ: line << ": a file grew past the limit of file size (ulimit -f)"; break;
      case SIGIO: line << ": a descriptor set to signal its input"; break;
      default: break;
    }
  }
  line << "; ending with status 1";
  line.End(1);
}

bool IsFault(int signal) {
  for (int fault : kFaults) {
    if (fault == signal) return true;
  }
  return false;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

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

// Where the code at `code` lies, for the line.
void WritePlace(Line& line, std::uintptr_t code) {
  char path[512];
  const Mapping at = code != 0 ? MappingAt(code, path, sizeof path) : Mapping{};
  switch (at.kind) {
    case Mapping::kFile:
      line << " in " << path;
      return;
    case Mapping::kAnonymous:
      line << (at.executable ? " in generated code (an anonymous executable mapping: the GL driver's compiled shaders)"
                             : " in an anonymous mapping that is not code (a jump into data)");
      return;
    case Mapping::kSpecial:
      line << " in " << path;
      return;
    case Mapping::kNone:
      line << " at an address of no mapping (a jump to nowhere)";
      return;
  }
}

// Signal stacks: the main thread's, and one for each thread started
// through pthread_create (below).
alignas(16) char gMainAltStack[64 * 1024];
constexpr std::size_t kThreadAltStack = 64 * 1024;
constexpr std::size_t kGuard = 4096;  // below it, so that an overflow faults

int gReporter = 0;  // the thread writing the line; 0: none yet

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  // A child forked without exec (the helper SDL forks to show a message
  // box) inherits the handler: its end is not the program's to report.
  // The default ends it once this handler returns (the signal is blocked
  // until then; a fault comes again at once).
  if (!IsTheProgram()) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    if (!IsFault(signal) || info == nullptr || info->si_code <= 0) raise(signal);
    return;
  }
  if (signal == SIGSEGV || signal == SIGBUS) {
    if (const CrashCause cause = gCause) cause(signal);
  }
  // Threads faulting at once (the driver's threads on a small stack, a
  // window far too large for them): the first writes the line and ends the
  // process; the others wait for that. The handler stays in place, so no
  // second fault meets the default action meanwhile. The same thread
  // faulting again inside this handler ends at once, with a shorter line.
  const int self = static_cast<int>(syscall(SYS_gettid));
  int none = 0;
  if (!__atomic_compare_exchange_n(&gReporter, &none, self, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    if (none == self) {
      Line again;
      WriteSignal(again, signal) << " while naming an earlier crash; ending with status 1";
      again.End(1);
    }
    for (;;) pause();
  }
  Line line;
  if (info != nullptr && info->si_code <= 0 && info->si_pid != getpid()) EndForOtherSignal(line, signal, info);
  if (signal == SIGABRT) {
    char path[512];
    const std::uintptr_t stack = StackAddress(context);
    line << "aborted by " << (stack != 0 && AbortingLibrary(stack, path, sizeof path) ? path : "a library")
         << " (SIGABRT: it gave up, with its own message above, if any); ending with status 1";
    line.End(1);
  }
  if (IsFault(signal)) {
    WriteSignal(line, signal);
    WritePlace(line, CodeAddress(context));
    line.End(1);
  }
  EndForOtherSignal(line, signal, info);
}

// A signal stack for each thread that pthread_create starts, the
// libraries' as well as the program's: the executable's definition comes
// first in the dynamic linker's order, so the GL driver's, SDL's, the C++
// library's threads start here. A stack overflow on such a thread is then
// named as on the main thread, instead of ending the process unnamed.
using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
Create gCreate = nullptr;
pthread_key_t gStackKey;
pthread_once_t gStackKeyOnce = PTHREAD_ONCE_INIT;

void FreeSignalStack(void* stack) {
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(static_cast<char*>(stack) - kGuard, kThreadAltStack + kGuard);
}

void MakeStackKey() { pthread_key_create(&gStackKey, &FreeSignalStack); }

struct Start {
  void* (*routine)(void*);
  void* argument;
};

void GiveThisThreadASignalStack() {
  void* mapped = mmap(nullptr, kThreadAltStack + kGuard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                      -1, 0);
  if (mapped == MAP_FAILED) return;
  char* stack = static_cast<char*>(mapped) + kGuard;
  mprotect(mapped, kGuard, PROT_NONE);
  stack_t alt{};
  alt.ss_sp = stack;
  alt.ss_size = kThreadAltStack;
  if (sigaltstack(&alt, nullptr) != 0 || pthread_setspecific(gStackKey, stack) != 0) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(mapped, kThreadAltStack + kGuard);
  }
}

void* StartWithSignalStack(void* start) {
  const Start s = *static_cast<Start*>(start);
  std::free(start);
  GiveThisThreadASignalStack();
  return s.routine(s.argument);
}

#endif

}  // namespace
}  // namespace tolvane::platform::process

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                                    void* (*routine)(void*), void* argument) {
  using namespace tolvane::platform::process;
  Create create = __atomic_load_n(&gCreate, __ATOMIC_ACQUIRE);
  if (create == nullptr) {
    create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (create == nullptr) return EAGAIN;
    __atomic_store_n(&gCreate, create, __ATOMIC_RELEASE);
  }
  pthread_once(&gStackKeyOnce, &MakeStackKey);
  auto* start = static_cast<Start*>(std::malloc(sizeof(Start)));
  if (start == nullptr) return create(thread, attributes, routine, argument);  // without a signal stack
  *start = {routine, argument};
  const int result = create(thread, attributes, &StartWithSignalStack, start);
  if (result != 0) std::free(start);
  return result;
}
#endif

namespace tolvane::platform::process {
namespace {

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
  Line line;
  line << cause;
  if (*what != '\0') line << ": " << what;
  line << "; ending with status 1";
  line.End(1);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitized: the sanitizer's handler reports the crash; a cause the
// backend knows is still asked first.
struct sigaction gSanitizer[2];

void OnCrashUnderSanitizer(int signal, siginfo_t* info, void* context) {
  if (IsTheProgram()) {
    if (const CrashCause cause = gCause) cause(signal);
  }
  const struct sigaction& before = gSanitizer[signal == SIGSEGV ? 0 : 1];
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
  }
  raise(signal);  // reset on entry: the default ends it
}

// The signals that are no fault: their line, as in a normal build.
void OnOtherSignal(int signal, siginfo_t* info, void*) {
  if (!IsTheProgram()) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    return;
  }
  Line line;
  EndForOtherSignal(line, signal, info);
}
#endif

}  // namespace

void InstallCrashLine() {
  std::set_terminate(&OnTerminate);
  gRealtimeFirst = SIGRTMIN;
  gRealtimeLast = SIGRTMAX;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  stack_t stack{};
  stack.ss_sp = gMainAltStack;
  stack.ss_size = sizeof gMainAltStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  // Each handled signal blocks the others while the line is written; a
  // fault of the handler itself still comes (it cannot wait).
  sigemptyset(&action.sa_mask);
  for (int signal : kOthers) sigaddset(&action.sa_mask, signal);
  for (int signal = gRealtimeFirst; signal <= gRealtimeLast; ++signal) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  for (int signal : kFaults) sigaction(signal, &action, nullptr);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int signal : kOthers) sigaction(signal, &action, nullptr);
  for (int signal = gRealtimeFirst; signal <= gRealtimeLast; ++signal) sigaction(signal, &action, nullptr);
#else
  struct sigaction action {};
  action.sa_sigaction = &OnCrashUnderSanitizer;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigaction(SIGSEGV, &action, &gSanitizer[0]);
  sigaction(SIGBUS, &action, &gSanitizer[1]);
  action.sa_sigaction = &OnOtherSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int signal : {SIGTRAP, SIGSYS}) sigaction(signal, &action, nullptr);
  for (int signal : kOthers) sigaction(signal, &action, nullptr);
  for (int signal = gRealtimeFirst; signal <= gRealtimeLast; ++signal) sigaction(signal, &action, nullptr);
#endif
}

void SetCrashCause(CrashCause cause) { gCause = cause; }

}  // namespace tolvane::platform::process
