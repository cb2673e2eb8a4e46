// The process's own safety, set up first thing in the program's run
// (platform/entry/run.cpp), in the order it is needed:
//   1. descriptors 0, 1 and 2 open (limits.h);
//   2. SIGTERM, SIGINT and the deadline after them: in place already, from
//      the executable's preinit array (end_request.h);
//   3. the crash line (crash.h);
//   4. no SIGPIPE (limits.h);
//   5. the GL driver's threads fitted to the process limit (threads.h);
//   6. enough descriptors left for the display and the GL driver (limits.h).
//
// Limits: on Linux; in a page and on Windows there is nothing of this to
// set up, and MakeSafe returns true at once (none.cpp).
#pragma once

#include <string>

namespace tolvane::platform::process {

// False, with a message for the user, where the program cannot start
// safely (too few descriptors).
bool MakeSafe(std::string* error);

}  // namespace tolvane::platform::process
