// Which display the program goes to, and how, from its environment:
// DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER and XDG_RUNTIME_DIR, read once
// before SDL starts.
//
// Limits: the names are taken as they are; whether anything is there is
// SDL's to find out. Depends on: the environment only.
#pragma once

#include <string>

namespace tolvane::platform::sdl {

struct DisplayChoice {
  const char* x11 = nullptr;      // DISPLAY, null when unset or empty
  const char* wayland = nullptr;  // WAYLAND_DISPLAY, null when unset or empty
  const char* driver = nullptr;   // SDL_VIDEODRIVER as the user set it
  // A driver that draws into nothing (offscreen, dummy), asked for by name.
  bool headless = false;
  // Where SDL will go to Wayland first: the compositor is looked at before.
  bool waylandFirst = false;
  // SDL is to try X11 alone: without XDG_RUNTIME_DIR no Wayland compositor
  // can be reached (unless WAYLAND_DISPLAY is a full path), and libwayland
  // would only add its own complaint to ours when the X display cannot be
  // had.
  bool x11Only = false;

  // The compositor's name ("wayland-0" where none is set).
  const char* WaylandName() const { return wayland != nullptr ? wayland : "wayland-0"; }
  // The display the messages name: DISPLAY, else WAYLAND_DISPLAY, else "(none)".
  std::string Named() const;
  // Nowhere to open a window: SDL would quietly fall back to an invisible
  // offscreen driver, and the program must not run blind.
  bool Nowhere() const { return !headless && x11 == nullptr && wayland == nullptr; }
};

DisplayChoice ChooseDisplay();

}  // namespace tolvane::platform::sdl
