// In a page and on Windows the process has nothing of its own to set up:
// no signals to take, no descriptors of a display server to keep
// (safety.h).
#include "platform/process/safety.h"

namespace tolvane::platform::process {

bool MakeSafe(std::string*) { return true; }

}  // namespace tolvane::platform::process
