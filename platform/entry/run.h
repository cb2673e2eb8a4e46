// The program's run, the same on every platform: the platform's entry makes
// its backend and hands over what the platform gives; RunProgram does the
// rest, in order (run.cpp).
#pragma once

#include "platform/backends/backend.h"
#include "platform/win32/win32.h"

namespace tolvane::platform {

// What a platform gives the program when it starts it.
struct ProgramStart {
  // The executable's name as the system's messages call it (UTF-8 on Linux
  // and in a page).
  const char* name;
  // The same name in the program's code page: the application's title.
  const char* title;
  // Reads the user's decimal separator.
  char (*decimalSeparator)();
  // True where reading it costs the start more than the first number the
  // program formats: then it is read then (DecimalSeparatorSource).
  bool decimalSeparatorWhenFirstNeeded;
  // WinMain's arguments: the instance, the command line after the
  // program's name, the show state.
  HINSTANCE instance;
  LPSTR commandLine;
  int showCommand;
  // Tells the user that the program cannot start (no display): on stderr,
  // or in a box where a program has none.
  void (*reportStartFailure)(const char* name, const char* message);
};

// Runs the program on `backend` and returns its exit status.
int RunProgram(Backend& backend, const ProgramStart& start);

}  // namespace tolvane::platform
