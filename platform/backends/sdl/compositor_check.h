// A Wayland compositor looked at before SDL meets it. SDL 2.26 crashes in
// SDL_Init on a compositor without a wl_seat (no keyboard, no pointer) and
// on a connection the compositor closes at once. So before SDL connects,
// the backend connects once itself, makes one round trip and looks for a
// seat among the globals.
#pragma once

#include <string>

namespace tolvane::platform::sdl {

// False, with what is wrong in `why`, when the compositor that
// WAYLAND_DISPLAY names closes the connection or offers no seat. True also
// when no connection can be made at all: SDL then says so itself.
bool CompositorUsable(std::string* why);

}  // namespace tolvane::platform::sdl
