// The entry of a page: the web backend, and what the page gives (the name
// it gave the program, the browser's decimal separator), handed to
// RunProgram (run.cpp); then the page is told that the program ended.
#include <cstdio>
#include <cstring>

#include "platform/backends/web/web.h"
#include "platform/entry/run.h"

namespace {

void ReportOnStderr(const char* name, const char* message) { std::fprintf(stderr, "%s: %s\n", name, message); }

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvane::platform;
  // The page names the program (Module.thisProgram).
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "tolvane";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  // The decimal separator is read when the program first formats a number:
  // the browser's language data would cost the first frame 10 to 20 ms.
  const int result =
      RunProgram(*WebBackend(), {name, name, &BrowserDecimalSeparator, /* when first needed */ true, nullptr,
                                 const_cast<char*>(""), /* SW_SHOWNORMAL */ 1, &ReportOnStderr});
  ShowProgramEnded(name, result);
  return result;
}
