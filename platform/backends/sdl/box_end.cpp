// The end of a message box on a request to end (see box_end.h): a watcher
// thread kills the box's helper, the child of the thread that shows the
// box, once a request is noted.
#include "platform/backends/sdl/box_end.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/backends/sdl/end_request.h"

namespace tolvane::platform::sdl {
namespace {

// The processes the thread `tid` of this process has started and not yet
// reaped: while a box is up, its helper.
void EndChildrenOf(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/children");
  long pid = 0;
  while (in >> pid)
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace

EndRequestsEndTheBox::EndRequestsEndTheBox() : guiThread_(static_cast<pid_t>(syscall(SYS_gettid))) {
  // The helper is forked a moment after this, so a request may come
  // before it exists: watched, not only acted on when it comes.
  try {
    watcher_ = std::thread([this] {
      running_.store(true);
      while (!done_.load()) {
        if (EndRequested()) EndChildrenOf(guiThread_);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had: the box goes up without the watcher
  }
  // The box's helper is forked right after this. A thread that is still
  // starting may hold an allocator's lock (AddressSanitizer's is not
  // reset in a forked child), and the helper would wait on it for ever
  // before it runs its program: the fork waits until the watcher runs.
  while (!running_.load()) std::this_thread::yield();
}

EndRequestsEndTheBox::~EndRequestsEndTheBox() {
  done_.store(true);
  if (watcher_.joinable()) watcher_.join();
  // On Wayland SDL may return from its wait for zenity with the dialog
  // still up.
  if (EndRequested()) EndChildrenOf(guiThread_);
}

}  // namespace tolvane::platform::sdl
