// The GL driver's threads (see threads.h).
#include "platform/process/threads.h"

#include <cstdlib>
#include <system_error>
#include <thread>

namespace tolvane::platform::process {
namespace {

bool ThreadCanBeMade() {
  try {
    std::thread([] {}).join();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

void FitGlDriverThreads() {
  if (!ThreadCanBeMade() && std::getenv("LP_NUM_THREADS") == nullptr) setenv("LP_NUM_THREADS", "0", 1);
}

}  // namespace tolvane::platform::process
