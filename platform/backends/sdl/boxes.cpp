// The message boxes (see boxes.h).
#include "platform/backends/sdl/boxes.h"

#include <SDL.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include "platform/process/children.h"
#include "platform/process/end_request.h"
#include "platform/process/line.h"

namespace tolvane::platform::sdl {
namespace {

void Save(const char* name, std::string* value, bool* had) {
  const char* v = std::getenv(name);
  *had = v != nullptr;
  if (v != nullptr) *value = v;
}

void Restore(const char* name, const std::string& value, bool had) {
  if (had) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// LC_ALL and LC_CTYPE in the environment and the process's LC_CTYPE are
// saved, set to C.UTF-8 for the box, and put back as they were, unset ones
// unset again.
class Utf8MessageLocale {
 public:
  Utf8MessageLocale() {
    Save("LC_ALL", &lcAll_, &hadLcAll_);
    Save("LC_CTYPE", &lcCtype_, &hadLcCtype_);
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    ctype_ = current != nullptr ? current : "C";
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  ~Utf8MessageLocale() {
    Restore("LC_ALL", lcAll_, hadLcAll_);
    Restore("LC_CTYPE", lcCtype_, hadLcCtype_);
    std::setlocale(LC_CTYPE, ctype_.c_str());
  }
  Utf8MessageLocale(const Utf8MessageLocale&) = delete;
  Utf8MessageLocale& operator=(const Utf8MessageLocale&) = delete;

 private:
  std::string lcAll_, lcCtype_, ctype_;
  bool hadLcAll_ = false, hadLcCtype_ = false;
};

// For the lifetime of a box: the watcher waits for a request to end, or
// for the box's end, and ends the helper on a request.
class EndRequestsEndTheBox {
 public:
  EndRequestsEndTheBox() : guiThread_(static_cast<pid_t>(syscall(SYS_gettid))) {
    watcher_.Start([this](int wake) {
      pollfd done{wake, POLLIN, 0};
      if (process::WaitForEndOr(&done, 1, -1) < 0) process::EndChildrenOf(guiThread_);
    });
  }
  ~EndRequestsEndTheBox() {
    watcher_.Stop();
    // On Wayland SDL may return from its wait for zenity with the dialog
    // still up.
    if (process::EndRequested()) process::EndChildrenOf(guiThread_);
  }
  EndRequestsEndTheBox(const EndRequestsEndTheBox&) = delete;
  EndRequestsEndTheBox& operator=(const EndRequestsEndTheBox&) = delete;

 private:
  pid_t guiThread_;
  Watcher watcher_;
};

}  // namespace

bool ShowBox(bool error, const char* titleUtf8, const char* textUtf8) {
  EndRequestsEndTheBox endRequests;
  Utf8MessageLocale locale;
  return SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : 0, titleUtf8, textUtf8, nullptr) == 0;
}

void EndForUnshownBox(const char* titleUtf8, const char* textUtf8) {
  process::Line line;
  line << "could not show the message box \"" << titleUtf8 << "\" (\"" << textUtf8 << "\"): " << SDL_GetError();
  line.End(1);
}

}  // namespace tolvane::platform::sdl
