// SIGTERM, SIGINT and SIGHUP (the terminal closed), from the first moment the program's own code runs: the
// session asks the program to end, and it ends with status 0, as after a
// close. And the deadline: a request must end the program even when its
// main thread is stuck in a library call (a display server that says
// nothing, a server grab, a GL driver waiting for threads it could not
// start), so the first request also sets an alarm, kEndGraceMs: if the
// process still runs then, it says so, ends its children (a message box's
// helper) and ends itself with status 0. The display server frees a dead
// client's resources, so nothing is lost. The process is gone only once
// each of its threads has run again, so none may sit at a lowered priority
// (standing.h: Mesa's shader-cache writer).
//
// The handlers only note the request; the backend hands it to the message
// loop as a quit event, which closes the main form as a close does. They
// are in place from the executable's preinit array on (safety.cpp: the one
// thing of the program that runs before main, for the case that needs it)
// until the process exits; SDL installs none of its own (the backend sets
// SDL_HINT_NO_SIGNAL_HANDLERS), so nothing puts the default action back
// while the program shuts down.
//
// Limits: before the preinit array, while the dynamic loader maps the
// program's libraries (a few milliseconds), a SIGTERM ends the process by
// the signal. SIGALRM is the deadline's: nothing else of the program may
// use alarm(2). Depends on: line.h, children.h.
#pragma once

namespace tolvane::platform::process {

constexpr int kEndGraceMs = 1000;

// Installs the handlers of SIGTERM, SIGINT, SIGHUP and the deadline's SIGALRM.
void InstallEndRequest();

// True once a SIGTERM, SIGINT or SIGHUP has come.
bool EndRequested();

// Takes the request for the message loop: true once per request that has
// not been taken yet.
bool TakeEndRequest();

}  // namespace tolvane::platform::process
