// What the start and the boxes are refused, told apart from what is only a
// moment's trouble, and named:
//   - a video driver that shows no window (SDL_VIDEODRIVER=dummy, evdev,
//     offscreen): the program would run with nothing on the screen;
//   - an X server that refuses the connection with a reason (no
//     authorization, no such screen), which trying again does not change,
//     apart from one that is resetting (native.h tries again through that);
//   - a Wayland compositor that cannot be reached at all (no
//     XDG_RUNTIME_DIR) where SDL is to use Wayland alone;
//   - why no GL window or context could be had, where the process or the
//     screen shows it (an address-space limit, a screen of too few bits);
//   - a box that zenity could not show on Wayland: it exits as after an
//     answer, so the environment it was started in tells.
//
// Limits: the X server's reason is xcb's (the setup's failure text); a
// display over the network is probed the same way. Depends on: xcb, Xlib,
// SDL (its error text), display_choice.h, process/end_request.h.
#pragma once

#include <string>

struct xcb_connection_t;

namespace tolvane::platform::sdl {

struct DisplayChoice;

// The line for SDL_VIDEODRIVER naming a driver that shows no window
// ("SDL_VIDEODRIVER=dummy ..."); empty when it names none.
std::string BlindVideoDriver();

// The display SDL's X11 driver will connect to: DISPLAY, or null where
// SDL_VIDEODRIVER leaves X11 out (SDL then never tries it).
const char* X11InPlay(const DisplayChoice& choice);

// Why the Wayland compositor cannot be reached, where SDL_VIDEODRIVER
// leaves SDL Wayland alone (after wl_display_connect failed with `error`);
// empty otherwise, and SDL tries what else it has.
std::string WaylandUnreachable(const DisplayChoice& choice, int error);

// A look at the X server after SDL could not connect: a connection of our
// own, whose failure says whether trying again can help. A connection that
// succeeds is held until the probe goes (after SDL's next attempt): the
// server's last client leaving would make it reset again.
class XProbe {
 public:
  explicit XProbe(const char* display) : display_(display) {}
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  // True when the server refuses for a reason (set as SDL's error text,
  // so the message names it); false when the connection only broke, or
  // now works. errno is left as it was.
  bool Refused();

 private:
  const char* display_;
  xcb_connection_t* held_ = nullptr;
};

// A request to end (SIGTERM) while the start is being tried again ends
// the program with status 0, as at any other moment.
void EndIfRequestedDuringStart();

// " (why)" for a GL window or context that could not be made, where the
// process or the X screen SDL is on shows a cause; empty otherwise.
std::string GlFailureCause();

// After SDL showed a box on Wayland with zenity: false (and SDL's error
// text set) where zenity could have opened no display, so that its exit
// was its failure, not an answer.
bool ZenityCouldShow();

}  // namespace tolvane::platform::sdl
