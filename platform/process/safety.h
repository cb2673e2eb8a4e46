// The process's own safety, in the order it is needed:
//   before main, from the executable's preinit array (safety.cpp says for
//   which measured cases):
//     1. SIGTERM, SIGINT and the deadline after them (end_request.h);
//     2. the crash line, for crashes, aborts and uncaught exceptions
//        (crash.h);
//   first thing in the program's run (platform/entry/run.cpp), MakeSafe:
//     3. descriptors 0, 1 and 2 open (limits.h);
//     4. no SIGPIPE (limits.h);
//     5. enough descriptors left for the display, its buses, the boxes and
//        the GL driver (limits.h);
//     6. the GL driver's shader cache off where its folder cannot be made,
//        so the driver does not say so on stderr (shader_cache.h);
//   right before the first GL window, the SDL backend's call:
//     7. the GL driver's threads fitted to the process's limit (threads.h):
//        the threads the driver starts are counted from then.
//
// Limits: on Linux; in a page and on Windows there is nothing of this to
// set up, and MakeSafe returns true at once (none.cpp). The preinit array
// runs only in an executable that links safety.cpp (the programs, through
// platform/entry/run.cpp). Depends on: the files named above.
#pragma once

#include <string>

namespace tolvane::platform::process {

// False, with a message for the user, where the program cannot start
// safely (too few descriptors).
bool MakeSafe(std::string* error);

}  // namespace tolvane::platform::process
