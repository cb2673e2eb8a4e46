// The backend in use, installed by the entry point before the program runs.
#include "platform/backends/backend.h"

#include <cstdlib>

#include "platform/backends/stand_in.h"

namespace tolvane::platform {
namespace {
Backend* gBackend = nullptr;
StandInBackend* gStandInBackend = nullptr;  // the same backend, where it has that part
ImmediateEventHandler gImmediateHandler = nullptr;
}  // namespace

Backend& CurrentBackend() {
  if (gBackend == nullptr) std::abort();  // the entry point installs one first
  return *gBackend;
}

StandInBackend& CurrentStandInBackend() {
  if (gStandInBackend == nullptr) std::abort();  // a backend without the stand-in's part
  return *gStandInBackend;
}

void SetBackend(Backend* backend) {
  gBackend = backend;
  gStandInBackend = dynamic_cast<StandInBackend*>(backend);
}

void SetImmediateEventHandler(ImmediateEventHandler handler) { gImmediateHandler = handler; }
ImmediateEventHandler CurrentImmediateEventHandler() { return gImmediateHandler; }

}  // namespace tolvane::platform
