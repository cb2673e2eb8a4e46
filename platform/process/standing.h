// Every thread of the process stays at the process's own standing: its
// nice level and the ordinary scheduling class. The process is gone only
// once each of its threads has run again to take the kill of the group
// exit (end_request.h), and a thread that a library put at nice 19 in the
// batch class runs so seldom on a saturated machine that the end waits for
// it for seconds: Mesa's shader-cache writer ("NAME:disk$0") does that to
// itself as it starts (measured: with 60 busy processes on 15 CPUs, a
// SIGTERM while it wrote a new cache took up to 6.4 s to end the program,
// past the deadline). An ordinary user cannot raise a thread's priority
// again (RLIMIT_NICE is 0), so the request is kept from lowering it:
// setpriority(2) for another thread of this process is held at the
// process's nice, and pthread_setschedparam's batch and idle classes are
// made the ordinary one. The cache keeps working; its writes run at the
// program's priority, a few milliseconds at the first start.
//
// Limits: only requests made through the C library's setpriority and
// pthread_setschedparam (a library that makes the system call itself, or
// uses sched_setscheduler or nice(2), is not held); the process's own
// level (the main thread's) moves freely. Depends on: the executable
// exporting both names (CMakeLists.txt), /proc.
#pragma once

namespace tolvane::platform::process {

// The process's nice level (its main thread's).
int ProcessNice();

}  // namespace tolvane::platform::process
