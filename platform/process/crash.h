// A crash says where it happened. Under tight limits (ulimit -v, -s) the
// GL driver or the program itself can die of SIGSEGV or SIGBUS; the
// process still dies of the signal, but first writes one line on stderr
// naming the signal and the file whose code was running:
//   tolvane-points: SIGSEGV in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
//
// One handler for each of SIGSEGV, SIGBUS, SIGILL and SIGFPE, on a
// stack of its own (a stack overflow leaves none), with only
// async-signal-safe calls. A crash whose cause the backend knows better
// (the display going away under SDL) is the backend's to name: it may give
// a cause, which the handler asks first.
//
// Limits: the file is found on x86-64, x86 and ARM64 (elsewhere the line
// names the signal only). A crash of a child forked without exec (a box's
// helper) is not reported: it dies of the signal. Sanitized builds keep the
// sanitizers' own, fuller report; the backend's cause is asked there too.
// Depends on: line.h, maps.h.
#pragma once

namespace tolvane::platform::process {

// Installs the handlers.
void InstallCrashLine();

// Asked first when SIGSEGV or SIGBUS comes, on the crashing thread, inside
// the handler: must be async-signal-safe, and ends the process itself
// (Line::End) when the crash is of its cause; returning lets the crash
// line name it. nullptr: none.
using CrashCause = void (*)(int signal);
void SetCrashCause(CrashCause cause);

}  // namespace tolvane::platform::process
