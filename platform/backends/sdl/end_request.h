// SIGTERM and SIGINT, from the first moment the program's own code runs: the
// session asks the program to end, and it ends with status 0, as after a close.
//
// The program's own handler is in place from before its first static
// initialiser (the executable's preinit array: only the dynamic loader's
// mapping of the libraries comes before it, a few milliseconds)
// until the process exits; SDL installs none of its own (the backend sets
// SDL_HINT_NO_SIGNAL_HANDLERS), so nothing puts the default action back
// while the program shuts down. The handler only notes the request: the
// backend hands it to the message loop as a quit event, which closes the
// main form as a close does.
//
// A request must end the program even when the main thread is stuck in a
// library call (a display server that says nothing, a server grab, a GL
// driver waiting for threads it could not start). So the first request
// also sets a deadline, kEndGraceMs: if the process still runs then, it
// ends itself with status 0, taking a message box's helper with it. The
// display server frees a dead client's resources, so nothing is lost.
#pragma once

namespace tolvane::platform::sdl {

constexpr int kEndGraceMs = 1000;

// True once a SIGTERM or SIGINT has come.
bool EndRequested();

// Takes the request for the message loop: true once per request that has
// not been taken yet.
bool TakeEndRequest();

}  // namespace tolvane::platform::sdl
