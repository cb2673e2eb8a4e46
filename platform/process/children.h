// The processes this process has started and not yet reaped, ended: a
// message box's helper, which SDL forks from the thread that shows the box
// and which would stay on the screen if it outlived the program.
//
// Limits: the children of one thread of this process, as the kernel lists
// them in /proc/self/task/<tid>/children (Linux 3.5 and later; the list
// is read once, so a child forked while it is read may be missed). They
// are killed with SIGKILL: a helper may be stuck in its display's call.
// Depends on: /proc; only open, read, close and kill, so that a signal
// handler may call it.
#pragma once

#include <sys/types.h>

namespace tolvane::platform::process {

// The children of the thread `tid` (the main thread's id is the process's).
void EndChildrenOf(pid_t tid);

}  // namespace tolvane::platform::process
