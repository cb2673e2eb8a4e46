// The SDL2 backend: the window system as the programs meet it on Linux
// (X11, or Wayland where SDL picks it).
#pragma once

#include "platform/backends/stand_in.h"

namespace tolvane::platform {

StandInBackend* SdlBackend();

}  // namespace tolvane::platform
