// The process's own safety, in order (see safety.h).
#include "platform/process/safety.h"

#include "platform/process/crash.h"
#include "platform/process/end_request.h"
#include "platform/process/limits.h"
#include "platform/process/line.h"
#include "platform/process/shader_cache.h"

namespace tolvane::platform::process {
namespace {

// The earliest moment the program's own code can run: the executable's
// preinit array, which the dynamic loader calls once it has mapped the
// program and its libraries, before any library's initialiser and any
// static constructor. The two cases that need it, each with its end-to-end
// test (tests/e2e/hostile_e2e.cpp):
//  - a SIGTERM in the first ~25 ms ended the program by the signal (20 of
//    51 runs, while the libraries' initialisers ran):
//    HostileSigterm.EndsWithStatusZero/whileTheLibrariesInitialise holds a
//    preloaded library's initialiser on a FIFO (held_initialiser.c) and
//    sends SIGTERM then;
//  - an allocation that fails before main (once in the program's own
//    static initialisers, which it no longer has; still in the libraries'
//    initialisers, which run after this) ended in an abort nobody named:
//    HostileAllocation.AFailedAllocationEndsTheRunNamedOrItDraws fails the
//    Nth allocation of the run, N from 1.
// The C library is not initialised yet (not even
// program_invocation_short_name), so the name comes from argv[0].
void BeforeAnythingElse(int argc, char** argv, char**) {
  RememberProgram(argc > 0 && argv != nullptr ? argv[0] : nullptr);
  InstallEndRequest();
  if (!kSanitized) InstallCrashLine();
}

__attribute__((section(".preinit_array"), used)) void (*gBeforeAnythingElse)(int, char**, char**) =
    &BeforeAnythingElse;

}  // namespace

bool MakeSafe(std::string* error) {
  if (kSanitized) InstallCrashLine();
  OpenStandardDescriptors();
  IgnoreBrokenPipes();
  if (!DescriptorsLeft(kDescriptorsAtStart)) {
    *error = TooFewDescriptors();
    return false;
  }
  QuietUnusableShaderCache();
  return true;
}

}  // namespace tolvane::platform::process
