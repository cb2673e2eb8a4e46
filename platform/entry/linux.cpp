// The process entry on Linux: the SDL backend, and what the process was
// started with, handed to RunProgram (run.cpp).
#include <cstring>
#include <string>

#include "platform/backends/sdl/sdl.h"
#include "platform/entry/command_line.h"
#include "platform/entry/run.h"
#include "platform/process/line.h"
#include "platform/vcl/floattext.h"
#include "platform/win32/encoding.h"
#include "platform/win32/win32.h"

namespace {

// As the process's own lines are: what a full pipe cannot take at once is
// dropped, and the program ends all the same (process/line.h).
void ReportOnStderr(const char* name, const char* message) {
  const std::string text = std::string(name) + ": " + message + "\n";
  tolvane::platform::process::WriteOnStderr(text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvane::platform;
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "tolvane";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  // --help and --version are answered before the backend exists: no
  // display is needed, no window is made.
  if (const int status = AnswerHelpOrVersion(argc, argv, name); status >= 0) return status;
  // The title is text of the program's code page, as the executable's
  // name is on Windows; the file name is UTF-8.
  const std::string title = Utf8ToCp1251(name);
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return RunProgram(*SdlBackend(), {name, title.c_str(), &LocaleDecimalSeparator, false, nullptr, commandLine.data(),
                                    /* SW_SHOWNORMAL */ 1, &ReportOnStderr});
}
