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
// The handlers only note the request, and write to one descriptor, an
// eventfd that every wait of the program polls beside what it waits for
// (WaitForEndOr): the message loop's, the window's map, a box's watcher, a
// Wayland swap. So a request wakes whoever waits, at once, and nothing
// looks for it on a timer. The backend hands it to the message loop as a
// quit event, which closes the main form as a close does. They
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

struct pollfd;

namespace tolvane::platform::process {

constexpr int kEndGraceMs = 1000;

// Installs the handlers of SIGTERM, SIGINT, SIGHUP and the deadline's SIGALRM.
void InstallEndRequest();

// True once a SIGTERM, SIGINT or SIGHUP has come.
bool EndRequested();

// The eventfd that becomes readable, for good, once a request has come (it
// is never read); -1 where none could be made (then only EndRequested
// tells).
int EndRequestDescriptor();

// poll(2) on `fds` (at most 8) and the request's descriptor, for at most
// `timeoutMs` (-1: no limit), through signals. -1 once a request has come
// (also one that came before), 0 when the time is up, else the number of
// `fds` ready, with their revents set.
int WaitForEndOr(pollfd* fds, int count, int timeoutMs);

// Ends the program as a request asks, at once, where nothing is left to
// close (a box taken away by the request, before the message loop runs
// or in its midst): its children ended, status 0.
[[noreturn]] void EndAsRequested();

// Takes the request for the message loop: true once per request that has
// not been taken yet.
bool TakeEndRequest();

}  // namespace tolvane::platform::process
