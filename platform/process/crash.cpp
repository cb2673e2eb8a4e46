// The crash line (see crash.h).
#include "platform/process/crash.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>

#include "platform/process/line.h"
#include "platform/process/maps.h"

namespace tolvane::platform::process {
namespace {

volatile CrashCause gCause = nullptr;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

alignas(16) char gAltStack[64 * 1024];

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    default: return "a fatal signal";
  }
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
  line << SignalName(signal);
  const std::uintptr_t code = CodeAddress(context);
  if (code != 0 && FileAt(code, path, sizeof path)) {
    line << " in " << path;
  } else {
    line << " in code of no file (the GL driver's generated code, or the stack)";
  }
  line.Write();
  // The handler was reset to the default on entry: the signal ends the
  // process as it would have without us.
  raise(signal);
}

}  // namespace

void InstallCrashLine() {
  stack_t stack{};
  stack.ss_sp = gAltStack;
  stack.ss_size = sizeof gAltStack;
  if (sigaltstack(&stack, nullptr) != 0) return;
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(signal, &action, nullptr);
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
