// The process entry on Linux: connect to the display, run WinMain, destroy
// the forms, disconnect.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backends/sdl/sdl.h"
#include "platform/vcl/floattext.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/win32.h"

int main(int argc, char** argv) {
  using namespace tolvane::platform;
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "tolvane";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;

  DecimalSeparator = LocaleDecimalSeparator();

  Backend* backend = SdlBackend();
  std::string error;
  if (!backend->Open(&error)) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return 1;
  }
  SetBackend(backend);
  Application->Title = name;

  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  const int result = WinMain(nullptr, nullptr, commandLine.data(), 1);

  // The end of the program: the application destroys its forms (and with
  // them the GL context) before the window system goes away.
  Application->DestroyForms();
  backend->Close();
  return result;
}
