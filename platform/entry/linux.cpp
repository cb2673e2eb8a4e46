// The process entry on Linux: the SDL backend, and what the process was
// started with, handed to RunProgram (run.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backends/sdl/sdl.h"
#include "platform/entry/fatal_signals.h"
#include "platform/entry/run.h"
#include "platform/vcl/floattext.h"
#include "platform/win32/encoding.h"
#include "platform/win32/win32.h"

// Before anything else of the program runs: descriptors 0, 1 and 2 are
// open, on /dev/null where they were not (started with one of them closed,
// 2>&-, it would get its display connection there, and the X error
// reporter's text on stderr would go into the connection), and a crash
// will say where it happened.
__attribute__((constructor(101))) static void StartSafely() {
  tolvane::platform::InstallFatalSignalReport();
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int made = open("/dev/null", O_RDWR);
    if (made >= 0 && made != fd) {
      dup2(made, fd);
      close(made);
    }
  }
}

namespace {

void ReportOnStderr(const char* name, const char* message) { std::fprintf(stderr, "%s: %s\n", name, message); }

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvane::platform;
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "tolvane";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  // The title is text of the program's code page, as the executable's
  // name is on Windows; the file name is UTF-8.
  const std::string title = Utf8ToCp1251(name);
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return RunProgram(*SdlBackend(), {name, title.c_str(), LocaleDecimalSeparator(), nullptr, commandLine.data(),
                                    /* SW_SHOWNORMAL */ 1, &ReportOnStderr});
}
