// The entry of a page: the browser's decimal separator, the web backend,
// WinMain, the forms destroyed, and the page told that the program ended.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backends/web/web.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/win32.h"

int main(int argc, char** argv) {
  using namespace tolvane::platform;
  // The page names the program (Module.thisProgram).
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "tolvane";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;

  DecimalSeparator = BrowserDecimalSeparator();

  Backend* backend = WebBackend();
  std::string error;
  if (!backend->Open(&error)) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return 1;
  }
  SetBackend(backend);
  Application->Title = name;

  const int result = WinMain(nullptr, nullptr, const_cast<char*>(""), 1);

  // As on the desktop: the forms (and with them the GL context) go before
  // the window system.
  Application->DestroyForms();
  backend->Close();
  ShowProgramEnded(name, result);
  return result;
}
