// X errors reported, and the end on a lost window (see window_loss.h).
#include "platform/backends/sdl/window_loss.h"

#include <X11/Xproto.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/process/line.h"

namespace tolvane::platform::sdl {
namespace {

// One list of windows is shared by the whole file: WatchWindow adds to it, ForgetWindow takes from
// it, and ReportXError looks up the failed resource in it to choose between ending the process and
// printing the error.
std::vector<::Window>& Watched() {
  static std::vector<::Window> windows;
  return windows;
}

bool IsWatched(XID resource) {
  const auto& windows = Watched();
  return std::find(windows.begin(), windows.end(), resource) != windows.end();
}

[[noreturn]] void EndForLostWindow(Display* display, XID window) {
  // Errors on the window may come in on two threads' requests at once:
  // one message.
  static std::atomic_flag said = ATOMIC_FLAG_INIT;
  // The flag's earlier value comes back, so the first caller goes on to the message and a later
  // one exits here.
  if (said.test_and_set()) _exit(1);
  process::Line line;
  line << "the window ";
  line.Hex(window) << " was destroyed by another program on the display " << DisplayString(display);
  line.End(1);
}

}  // namespace

int ReportXError(Display* display, XErrorEvent* error) {
  // Once ForgetWindow has run, a late error on that window is only printed.
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && IsWatched(error->resourceid)) {
    EndForLostWindow(display, error->resourceid);
  }
  char text[160] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d.%d)\n", text, error->request_code, error->minor_code);
  // Xlib ignores the value; returning at all keeps the program running.
  return 0;
}

void WatchWindow(::Window window) {
  // 0 is X's None, which names no window.
  if (window != 0 && !IsWatched(window)) Watched().push_back(window);
}

void ForgetWindow(::Window window) {
  auto& windows = Watched();
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

}  // namespace tolvane::platform::sdl
