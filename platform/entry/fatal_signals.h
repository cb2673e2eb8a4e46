// One line on stderr naming a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE) and
// the file whose code was running, before the signal ends the process.
#pragma once

namespace tolvane::platform {

// Installs the report; called first thing at start-up.
void InstallFatalSignalReport();

}  // namespace tolvane::platform
