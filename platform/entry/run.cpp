// The program's run on any backend, top to bottom: the window system
// connected and installed, the title, WinMain, the forms destroyed, the
// window system closed.
#include "platform/entry/run.h"

#include <string>

#include "platform/vcl/vcl.h"

namespace tolvane::platform {

int RunProgram(Backend& backend, const ProgramStart& start) {
  DecimalSeparator = start.decimalSeparator;

  std::string error;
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
