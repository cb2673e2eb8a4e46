// Mesa's llvmpipe starts its rendering threads with the first GL context
// and, in this Mesa (22.3), waits for ever on any it could not start: with
// few processes left for the user (ulimit -u) the first frame never ends.
// So before the first GL window, the threads the process can still start
// are counted, and llvmpipe is asked for no more than that (LP_NUM_THREADS;
// the same pixels with fewer threads, or with none, in the calling thread).
// Another process of the same user may still take the room in between:
// the threads started since are counted once the context is made, and a
// driver short of them ends the program with a message instead of hanging.
// Where the limits leave no doubt (no limit on the user's processes, or one
// above all the threads of the machine, and none of the control group's),
// the threads are not started to be counted: that costs a start about 17
// thread starts and joins.
//
// Limits: llvmpipe's threads only (other drivers are left as they are),
// counted in /proc. Depends on: /proc, pthreads.
#pragma once

#include <string>

namespace tolvane::platform::process {

// Fits LP_NUM_THREADS to the threads that can be started now. Call once,
// on the main thread, before the first GL window is made.
void FitGlDriverThreads();

// The threads of this process now, less the one left out (below); -1 if
// they cannot be counted.
int ThreadsOfThisProcess();

// A thread of the program's own that is not joined, and may still be
// ending while the driver's threads are counted (the display's connect
// guard), is left out of every count, so that the counts before and after
// the driver agree whether it is gone yet. LeaveOutOfCountsComing: one is
// being started (call before its start; a count waits until it has said
// which it is, or until LeaveOutOfCounts(0) where it could not start);
// LeaveOutOfCounts: its thread id (gettid), from the thread itself.
void LeaveOutOfCountsComing();
void LeaveOutOfCounts(long tid);

// After a GL context was made current: empty when the driver started all
// the threads it needs (or is not llvmpipe), else why it would hang.
std::string GlDriverThreadsMissing(const char* renderer);

}  // namespace tolvane::platform::process
