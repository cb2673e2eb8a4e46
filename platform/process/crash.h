// A crash or an abort says what happened. Under tight limits (ulimit -v,
// -s), or when an allocation fails, the GL driver, Xlib or the program
// itself can die of SIGSEGV or SIGBUS; the process writes one line on
// stderr naming the signal and the file whose code was running, and ends
// with status 1, as for any other failure:
//   tolvane-points: SIGSEGV in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
// An abort is a library giving up: an exception nobody caught (std::bad_alloc
// thrown inside LLVM), a failed assertion (Xlib's), LLVM's or libdbus's "out
// of memory". The library has said what it could; the program adds one line
// naming the cause (out of memory, for an uncaught std::bad_alloc) or the
// library that gave up, and ends with status 1:
//   tolvane-points: aborted by /usr/lib/x86_64-linux-gnu/libX11.so.6 (...)
//
// One handler for each of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, on a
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

// Under a sanitizer the sanitizer's own handlers report crashes; ours only
// asks the backend's cause first and then hands over to them, so it is
// installed after the sanitizer has started (in MakeSafe), not before.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Installs the handlers and the terminate handler.
void InstallCrashLine();

// Asked first when SIGSEGV or SIGBUS comes, on the crashing thread, inside
// the handler: must be async-signal-safe, and ends the process itself
// (Line::End) when the crash is of its cause; returning lets the crash
// line name it. nullptr: none.
using CrashCause = void (*)(int signal);
void SetCrashCause(CrashCause cause);

}  // namespace tolvane::platform::process
