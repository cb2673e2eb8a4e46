/*
 * Matches the first argument against two fixed words, prints the text for it, and turns the
 * success of that write into the exit status.
 */
#include "platform/entry/command_line.h"

#include <cstdio>
#include <cstring>

#ifndef TOLVANE_VERSION
#error "TOLVANE_VERSION names the release (platform/entry/CMakeLists.txt)"
#endif

namespace tolvane::platform {

int AnswerHelpOrVersion(int argc, char** argv, const char* name) {
  // Later arguments are not looked at: for "foo --help" the result is -1.
  if (argc < 2 || argv[1] == nullptr) return -1;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (tolvane) %s\n", name, TOLVANE_VERSION);
  } else if (std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: %s [--help | --version]\n"
        "Animates ripples spreading on a water surface in a window, with OpenGL;\n"
        "the caption shows the frame rate. It takes no options: any other\n"
        "argument is ignored. The window opens on $DISPLAY, or on the Wayland\n"
        "compositor of $WAYLAND_DISPLAY. Closing it ends the program.\n"
        "  --help     this text, then ends\n"
        "  --version  the version, then ends\n"
        "More: man %s\n",
        name, name);
  } else {
    return -1;
  }
  // stdout is buffered, so a full disk may show only at the flush; ferror also catches a write
  // that failed earlier, inside printf.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: could not write to stdout\n", name);
    return 1;
  }
  return 0;
}

}  // namespace tolvane::platform
