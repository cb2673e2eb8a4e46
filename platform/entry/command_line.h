// What the Linux programs answer on their command line, as a Linux user
// expects of any program: --help and --version print a line or two on
// stdout and end the process with status 0, before anything else is set up
// (no display, no window). Any other argument is ignored, as the program
// ignores its whole command line on every platform.
#pragma once

namespace tolvane::platform {

// If argv[1] is --help or --version: answers it on stdout and returns the
// exit status, 0, or 1 where stdout could not be written. Otherwise -1, and
// the program runs. NAME is the program's file name.
int AnswerHelpOrVersion(int argc, char** argv, const char* name);

}  // namespace tolvane::platform
