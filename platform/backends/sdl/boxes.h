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
//    zenity failed too) ends the program, saying what it would have said.
// Limits: a request that comes in the moment between the watcher's start
// and the helper's fork finds no helper to end; the deadline of
// process/end_request.h then ends the helper with the program. Where no
// thread can be had, the box goes up unwatched, with the same deadline.
// Depends on: SDL2, watcher.h, process/ (the end on request, the
// children's end, the line).
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/backends/sdl/watcher.h"

namespace tolvane::platform::sdl {

// Shows the box and returns once it is dismissed, or taken away by a
// request to end. False when it could not be shown at all.
bool ShowBox(bool error, const char* titleUtf8, const char* textUtf8);

// The ending for a box that could not be shown.
[[noreturn]] void EndForUnshownBox(const char* titleUtf8, const char* textUtf8);

}  // namespace tolvane::platform::sdl
