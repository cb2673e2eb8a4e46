// The end of a message box on SIGTERM or SIGINT (see box_end.h): the
// handler notes the request and hands it on to SDL's, which queues the
// quit; a watcher thread kills the box's helper, the child of the thread
// that shows the box, once a request is noted.
#include "platform/backends/sdl/box_end.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace tolvane::platform::sdl {
namespace {

volatile sig_atomic_t gEndRequested = 0;
struct sigaction gSdlTermAction, gSdlIntAction;

void OnEndRequestDuringBox(int signal) {
  gEndRequested = 1;
  // SDL's handler queues the quit (and puts itself back in our place).
  const struct sigaction& sdl = signal == SIGTERM ? gSdlTermAction : gSdlIntAction;
  if ((sdl.sa_flags & SA_SIGINFO) == 0 && sdl.sa_handler != SIG_DFL && sdl.sa_handler != SIG_IGN) sdl.sa_handler(signal);
}

// The processes the thread `tid` of this process has started and not yet
// reaped: while a box is up, its helper.
void EndChildrenOf(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/children");
  long pid = 0;
  while (in >> pid)
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace

bool EndRequested() { return gEndRequested != 0; }

EndRequestsEndTheBox::EndRequestsEndTheBox() : guiThread_(static_cast<pid_t>(syscall(SYS_gettid))) {
  struct sigaction ours {};
  ours.sa_handler = &OnEndRequestDuringBox;
  sigemptyset(&ours.sa_mask);
  sigaction(SIGTERM, &ours, &gSdlTermAction);
  sigaction(SIGINT, &ours, &gSdlIntAction);
  // The helper is forked a moment after this, so a request may come
  // before it exists: watched, not only acted on in the handler.
  watcher_ = std::thread([this] {
    running_.store(true);
    while (!done_.load()) {
      if (gEndRequested != 0) EndChildrenOf(guiThread_);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // The box's helper is forked right after this. A thread that is still
  // starting may hold an allocator's lock (AddressSanitizer's is not
  // reset in a forked child), and the helper would wait on it for ever
  // before it runs its program: the fork waits until the watcher runs.
  while (!running_.load()) std::this_thread::yield();
}

EndRequestsEndTheBox::~EndRequestsEndTheBox() {
  done_.store(true);
  watcher_.join();
  // On Wayland SDL waits for zenity with waitpid, which the signal
  // interrupts: SDL returns at once, with the dialog still up.
  if (gEndRequested != 0) EndChildrenOf(guiThread_);
  sigaction(SIGTERM, &gSdlTermAction, nullptr);
  sigaction(SIGINT, &gSdlIntAction, nullptr);
}

}  // namespace tolvane::platform::sdl
