// The backend in use, installed by the entry point before the program runs.
#include "platform/backends/backend.h"

#include <cstdlib>

namespace tolvane::platform {
namespace {
Backend* gBackend = nullptr;
ImmediateEventHandler gImmediateHandler = nullptr;
}  // namespace

Backend& CurrentBackend() {
  if (gBackend == nullptr) std::abort();  // the entry point installs one first
  return *gBackend;
}

void SetBackend(Backend* backend) { gBackend = backend; }

void SetImmediateEventHandler(ImmediateEventHandler handler) { gImmediateHandler = handler; }
ImmediateEventHandler CurrentImmediateEventHandler() { return gImmediateHandler; }

}  // namespace tolvane::platform
