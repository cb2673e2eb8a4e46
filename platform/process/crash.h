// A crash or an abort says what happened. Under tight limits (ulimit -v,
// -s), or when an allocation fails, the GL driver, Xlib or the program
// itself can die of SIGSEGV or SIGBUS; the process writes one line on
// stderr naming the signal and the file whose code was running, and ends
// with status 1, as for any other failure:
//   tolvane-points: SIGSEGV in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
// Code of no file is named for what it is: "generated code (an anonymous
// executable mapping: ...)" (the GL driver's compiled shaders), "an
// anonymous mapping that is not code", a mapping the kernel names
// ("[stack]"), or "an address of no mapping".
// An abort is a library giving up: an exception nobody caught (std::bad_alloc
// thrown inside LLVM), a failed assertion (Xlib's), LLVM's or libdbus's "out
// of memory". The library has said what it could; the program adds one line
// naming the cause (out of memory, for an uncaught std::bad_alloc) or the
// library that gave up, and ends with status 1:
//   tolvane-points: aborted by /usr/lib/x86_64-linux-gnu/libX11.so.6 (...)
//
// Every other signal whose default would end the process is named too,
// with status 1 and no core file: SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
// SIGSTKFLT, SIGPWR, SIGIO, SIGXCPU, SIGXFSZ, SIGTRAP, SIGSYS and the
// real-time signals. One sent by another process names it:
//   tolvane-points: SIGUSR1 sent by process 4242 (user 1000); ending with status 1
// The end on request takes SIGTERM, SIGINT and SIGHUP (end_request.h);
// SIGQUIT keeps its default (a core file, which is what a user asks for with
// it); SIGPIPE is ignored (limits.h); SIGKILL cannot be caught.
// docs/running.md has the table.
//
// The handlers stay in place while they run (no SA_RESETHAND): threads
// faulting at once give one line, the first one's; the others wait for the
// end it makes. Only async-signal-safe calls. A crash whose cause the backend
// knows better (the display going away under SDL) is the backend's to name:
// it may give a cause, which the handler asks first.
//
// Signal stacks: a stack overflow leaves the thread no stack to run the
// handler on, so each thread has a signal stack of its own: the main
// thread's is set here, and every thread started through pthread_create
// gets one as it starts (64 KiB, mapped when the thread starts and
// unmapped when it ends). The program defines pthread_create itself and
// passes the call on to the C library's; the executable comes first in the
// dynamic linker's order, so the threads of every library, the GL driver's
// loaded later included, start through it.
//
// Limits: the file is found on x86-64, x86 and ARM64 (elsewhere the line
// names the signal only). A crash of a child forked without exec (a box's
// helper) is not reported: it dies of the signal. Threads that do not start
// through pthread_create (a raw clone, the C library's own helpers) have no
// signal stack, and a stack overflow there ends the process by SIGSEGV, with
// no line. Before the preinit array nothing of the program runs: a stack
// too small for the dynamic loader itself (ulimit -s 12, about 6 runs in
// 10) ends the process by SIGSEGV while it maps the libraries, with no
// line. Sanitized builds keep the sanitizers' own, fuller report of the
// faults (and their own pthread_create; no signal stack of ours); the
// backend's cause is asked there too, and the other signals are named as
// in a normal build.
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
