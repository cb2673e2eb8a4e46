// The crash line (see crash.h).
#include "platform/process/crash.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <new>

#include "platform/process/line.h"
#include "platform/process/maps.h"

namespace tolvane::platform::process {
namespace {

volatile CrashCause gCause = nullptr;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

alignas(16) char gAltStack[64 * 1024];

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

void OnFatalSignal(int signal, siginfo_t*, void* context) {
  // A child forked without exec (the helper SDL forks to show a message
  // box) inherits the handler: its crash is not the program's to report.
  if (!IsTheProgram()) {
    raise(signal);  // the handler was reset on entry: the default ends it
    return;
  }
  if (signal == SIGSEGV || signal == SIGBUS) {
    if (const CrashCause cause = gCause) cause(signal);
  }
  // Threads crashing at once (the driver's threads on a small stack): one
  // line; the others wait for the first to end the process.
  if (__atomic_exchange_n(&gReported, 1, __ATOMIC_SEQ_CST) != 0) {
    for (;;) pause();
  }
  Line line;
  char path[512];
  if (signal == SIGABRT) {
    const std::uintptr_t stack = StackAddress(context);
    line << "aborted by " << (stack != 0 && AbortingLibrary(stack, path, sizeof path) ? path : "a library")
         << " (SIGABRT: it gave up, with its own message above, if any); ending with status 1";
    line.End(1);
  }
  line << SignalName(signal);
  const std::uintptr_t code = CodeAddress(context);
  if (code != 0 && FileAt(code, path, sizeof path)) {
    line << " in " << path;
  } else {
    line << " in code of no file (the GL driver's generated code, or the stack)";
  }
  line.End(1);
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
  Line line;
  line << cause;
  if (*what != '\0') line << ": " << what;
  line << "; ending with status 1";
  line.End(1);
}

}  // namespace

void InstallCrashLine() {
  std::set_terminate(&OnTerminate);
  stack_t stack{};
  stack.ss_sp = gAltStack;
  stack.ss_size = sizeof gAltStack;
  if (sigaltstack(&stack, nullptr) != 0) return;
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

#else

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

}  // namespace

void InstallCrashLine() {
  struct sigaction action {};
  action.sa_sigaction = &OnCrashUnderSanitizer;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigaction(SIGSEGV, &action, &gSanitizer[0]);
  sigaction(SIGBUS, &action, &gSanitizer[1]);
}

#endif

void SetCrashCause(CrashCause cause) { gCause = cause; }

}  // namespace tolvane::platform::process
