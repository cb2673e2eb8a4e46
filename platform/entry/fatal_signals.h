// One line on stderr naming a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE) and
// the file whose code was running, or naming an abort (the library that
// called it, or an uncaught exception: out of memory for std::bad_alloc);
// then the process ends with status 1.
#pragma once

namespace tolvane::platform {

// Installs the report; called first thing at start-up.
void InstallFatalSignalReport();

}  // namespace tolvane::platform
