// The process's own safety, in order (see safety.h).
#include "platform/process/safety.h"

#include "platform/process/crash.h"
#include "platform/process/limits.h"
#include "platform/process/threads.h"

namespace tolvane::platform::process {

bool MakeSafe(std::string* error) {
  OpenStandardDescriptors();
  // The end on request and its deadline came in with the preinit array.
  InstallCrashLine();
  IgnoreBrokenPipes();
  FitGlDriverThreads();
  if (!DescriptorsLeft(3)) {
    *error = TooFewDescriptors();
    return false;
  }
  return true;
}

}  // namespace tolvane::platform::process
