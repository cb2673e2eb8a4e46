// The program's run on any backend, top to bottom: the process's own
// safety, the window system connected and installed, the title, WinMain,
// the forms destroyed, the window system closed.
#include "platform/entry/run.h"

#include <string>

#include "platform/process/safety.h"
#include "platform/vcl/vcl.h"

namespace tolvane::platform {

int RunProgram(Backend& backend, const ProgramStart& start) {
  // Before anything else: descriptors 0 to 2, SIGPIPE, the descriptors
  // left (the end on request and the crash line came in before main;
  // process/safety.h has the whole order).
  std::string error;
  if (!process::MakeSafe(&error)) {
    start.reportStartFailure(start.name, error.c_str());
    return 1;
  }
  if (start.decimalSeparatorWhenFirstNeeded) {
    DecimalSeparator = '\0';
    DecimalSeparatorSource = start.decimalSeparator;
  } else {
    DecimalSeparator = start.decimalSeparator();
  }
  // The application object, for the whole run: there when WinMain begins,
  // gone once the forms and the window system are.
  ApplicationRun application;

  if (!backend.Open(&error)) {
    start.reportStartFailure(start.name, error.c_str());
    return 1;
  }
  SetBackend(&backend);
  Application->Title = start.title;

  const int result = WinMain(start.instance, nullptr, start.commandLine, start.showCommand);

  // The end of the program: the application destroys its forms (and with
  // them the GL context) before the window system goes away.
  Application->DestroyForms();
  backend.Close();
  return result;
}

}  // namespace tolvane::platform
