// The message boxes: SDL's simple box, drawn by a forked helper (X11) or by
// zenity (Wayland), which SDL waits for.
//
// Implemented:
//  - the text in UTF-8 whatever the user's locale: SDL draws with the X
//    core fonts in the character set of LC_CTYPE, taken from the
//    environment while the box is up, so for the box's lifetime the
//    environment says C.UTF-8, and everything is put back afterwards;
//  - the end on request while a box is up: the session wants the program
//    gone and nobody may be there to press OK, so a watcher blocked on the
//    request's descriptor ends the box's helper (the GUI thread's child)
//    when it comes, the box goes away, and the message loop's quit ends the
//    program as a close does; after a request no further box is shown;
//  - a box nobody saw (no descriptor, no memory, no process for its helper,
//    zenity failed too) ends the program, saying what it would have said;
//  - on X11, a box nobody can see (a window manager hung or stopped takes
//    its map request and does nothing): made and still not on the screen
//    one bound of the main window's (window.h, kMapWaitMs) after it was
//    first seen, it ends the program, named, status 1, as the main window
//    would;
//  - a request to end while a box is up ends the program once the box is
//    gone, status 0, at once: a machine busy enough to make the rest of
//    the start slower than the request's deadline would otherwise end it
//    by that deadline.
// Limits: a request that comes in the moment between the watcher's start
// and the helper's fork finds no helper to end; the deadline of
// process/end_request.h then ends the helper with the program. Where no
// thread can be had, the box goes up unwatched, with the same deadline.
// Whether the box is on the screen is a look, on a connection of its own,
// for a window of the box's title, at each event that connection gets of a
// new window, a map, a reparenting or a title change, until it is there;
// where no connection can be had it is taken to be there. On Wayland
// (zenity) it is not looked at. After a request to end, the helpers SDL
// tries in turn are ended as they come, looked for every 20 ms until the
// box's end: a fork tells the parent's other threads nothing (no pidfd of
// a child yet to be forked, no event of its exec); the looks last only
// from the request to the box's end, within the request's deadline.
// Depends on: SDL2, Xlib, watcher.h, window.h (the bound), process/ (the end on request, the
// children's end, the line).
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/backends/sdl/watcher.h"

namespace tolvane::platform::sdl {

// Shows the box and returns once it is dismissed, or taken away by a
// request to end. False when it could not be shown at all. `x11Display`:
// the X display the box goes to, null on Wayland.
bool ShowBox(bool error, const char* x11Display, const char* titleUtf8, const char* textUtf8);

// The ending for a box that could not be shown.
[[noreturn]] void EndForUnshownBox(const char* titleUtf8, const char* textUtf8);

}  // namespace tolvane::platform::sdl
