// Mesa's llvmpipe starts its rendering threads with the first GL context
// and waits for ever on one it could not start. Where no thread can be made
// at all (too few processes left for the user, ulimit -u), it is asked to
// draw in the calling thread instead (LP_NUM_THREADS=0): the same pixels,
// one thread.
//
// Limits: only the case of no thread at all; a user's LP_NUM_THREADS is
// left as it is. Depends on: std::thread.
#pragma once

namespace tolvane::platform::process {

// Call once, on the main thread, before the first GL window is made.
void FitGlDriverThreads();

}  // namespace tolvane::platform::process
