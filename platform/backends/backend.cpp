// The backend in use, installed by the entry point before the program runs.
#include "platform/backends/backend.h"

#include <cstdio>
#include <cstdlib>

#include "platform/backends/stand_in.h"

namespace tolvane::platform {
namespace {
Backend* gBackend = nullptr;
#if !defined(_WIN32)
StandInBackend* gStandInBackend = nullptr;  // the same backend, where it has that part
#else
ImmediateEventHandler gImmediateHandler = nullptr;
#endif
}  // namespace

Backend& CurrentBackend() {
  if (gBackend == nullptr) std::abort();  // the entry point installs one first
  return *gBackend;
}

#if !defined(_WIN32)
// On Windows the program's Win32 calls are the system's: nothing there uses
// the stand-in's part.
StandInBackend& CurrentStandInBackend() {
  if (gStandInBackend == nullptr) std::abort();  // a backend without the stand-in's part
  return *gStandInBackend;
}
#endif

void Backend::WriteMessageLine(const char* program, const char* text) {
  std::fprintf(stderr, "%s: %s\n", program, text);
}

void SetBackend(Backend* backend) {
  gBackend = backend;
#if !defined(_WIN32)
  gStandInBackend = dynamic_cast<StandInBackend*>(backend);
#endif
}

#if defined(_WIN32)
void SetImmediateEventHandler(ImmediateEventHandler handler) { gImmediateHandler = handler; }
ImmediateEventHandler CurrentImmediateEventHandler() { return gImmediateHandler; }
#endif

}  // namespace tolvane::platform
