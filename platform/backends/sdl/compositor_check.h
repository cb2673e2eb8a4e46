// A Wayland compositor looked at before SDL meets it. SDL 2.26 crashes in
// SDL_Init on a compositor without a wl_seat (no keyboard, no pointer) and
// on a connection the compositor closes at once. So before SDL connects,
// the backend connects once itself, makes one round trip and looks for a
// seat among the globals.
#pragma once

#include <string>

struct wl_display;

namespace tolvane::platform::sdl {

// The connection, kept open for the watch of display_loss.h, when the
// compositor WAYLAND_DISPLAY names is usable. nullptr with what is wrong in
// `why` when it closes the connection or offers no seat; nullptr with
// `why` empty when no connection can be made at all (SDL then says so
// itself).
wl_display* ConnectToUsableCompositor(std::string* why);

}  // namespace tolvane::platform::sdl
