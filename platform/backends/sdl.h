// The SDL2 backend: the window system as the programs meet it on Linux
// (X11, or Wayland where SDL picks it).
#pragma once

#include "platform/backends/backend.h"

namespace tolvane::platform {

Backend* SdlBackend();

}  // namespace tolvane::platform
