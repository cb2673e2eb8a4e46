// The process entry on Windows: the C runtime calls main, which sets the
// x87 precision and hands the native backend and what the system gives
// (the module's name, the command line, the show state) to RunProgram
// (run.cpp).
#include <cstring>
#include <string>

#include "platform/backends/win32.h"
#include "platform/entry/run.h"
#include "platform/vcl/floattext.h"
#include "platform/win32/win32.h"

namespace {

// The surface arithmetic is carried out in x87 extended precision (64-bit
// significand). The system may start a process with the x87 unit rounding
// to 53 bits, so the precision control is set here, before any of it runs.
void UseExtendedPrecision() {
  unsigned short control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>(control | 0x0300);  // precision control: 64 bits
  __asm__ __volatile__("fldcw %0" : : "m"(control));
}

// The executable's file name without directory and extension.
std::string ModuleTitle() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name = path;
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? "tolvane" : name;
}

// The command line after the program's own name, as WinMain receives it.
char* CommandTail() {
  char* p = GetCommandLineA();
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

int ShowCommand() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
}

// A program without a console says why it cannot start in a box.
void ReportInABox(const char*, const char* message) { MessageBoxA(nullptr, message, "tolvane", MB_OK | MB_ICONERROR); }

}  // namespace

int main() {
  using namespace tolvane::platform;
  UseExtendedPrecision();
  const std::string title = ModuleTitle();
  return RunProgram(*Win32Backend(), {title.c_str(), title.c_str(), &LocaleDecimalSeparator, false,
                                      GetModuleHandleA(nullptr), CommandTail(), ShowCommand(), &ReportInABox});
}
