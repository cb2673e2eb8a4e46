// The end of a message box on a request to end (see box_end.h): a watcher
// thread kills the box's helper, the child of the thread that shows the
// box, once a request is noted.
#include "platform/backends/sdl/box_end.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "platform/process/children.h"
#include "platform/process/end_request.h"

namespace tolvane::platform::sdl {

EndRequestsEndTheBox::EndRequestsEndTheBox() : guiThread_(static_cast<pid_t>(syscall(SYS_gettid))) {
  // The helper is forked a moment after this, so a request may come
  // before it exists: watched, not only acted on when it comes.
  try {
    watcher_ = std::thread([this] {
      running_.store(true);
      while (!done_.load()) {
        if (process::EndRequested()) process::EndChildrenOf(guiThread_);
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
  if (process::EndRequested()) process::EndChildrenOf(guiThread_);
}

}  // namespace tolvane::platform::sdl
