// The display's name and its loss, and the X11 connection (see display.h):
// Xlib's I/O error handler, the local server's presence, SDL's start
// through a server's reset, the connect guard.
#include "platform/backends/sdl/display.h"
#include "platform/backends/sdl/refusals.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process/end_request.h"
#include "platform/process/line.h"
#include "platform/process/threads.h"

namespace tolvane::platform::sdl {
namespace {

char gDisplayName[256] = "";
const char* volatile gDisplayKind = "";

// A connection to the local X server of `name`, no X handshake; -1: none
// taken (not there, or not a local name).
int ConnectToLocalServer(const char* name) {
  if (std::strncmp(name, "unix:", 5) == 0) name += 4;
  if (name[0] != ':') return -1;
  char path[108];
  const int n = std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%.*s", static_cast<int>(std::strcspn(name + 1, ".")),
                              name + 1);
  if (n <= 0 || n >= static_cast<int>(sizeof path) - 1) return -1;
  for (const bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path, static_cast<std::size_t>(n));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + n);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
    close(fd);
  }
  return -1;
}

// A server on its way out still takes connections for a moment, and then
// drops them: it stays only if a connection to it is not hung up within
// `ms`. Waits for the hang-up, not in steps.
bool XServerStaysThere(const char* name, int ms) {
  const int fd = ConnectToLocalServer(name);
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, ms);
  } while (ready < 0 && errno == EINTR);
  bool stays = ready == 0;
  if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) == 0) {
    char byte;
    stays = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
  }
  close(fd);
  return stays;
}

// Why xcb gave up a connection that the server did not break: a fault of
// this process, named; nullptr when the connection itself broke.
const char* LocalConnectionFault(Display* display) {
  xcb_connection_t* connection = display != nullptr ? XGetXCBConnection(display) : nullptr;
  switch (connection != nullptr ? xcb_connection_has_error(connection) : 0) {
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory in this process: an allocation for the connection failed";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "this process made a request longer than the server takes";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "the display name could not be read";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the display has no such screen";
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
      return "passing a file descriptor over the connection failed (too few descriptors?)";
    default:
      return nullptr;
  }
}

// What /proc/self/task/`tid`/`file` holds (up to `size` - 1 bytes, read
// with no allocation); empty where it cannot be read.
void ReadTask(pid_t tid, const char* file, char* text, int size) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/%s", static_cast<int>(tid), file);
  text[0] = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t got = read(fd, text, static_cast<std::size_t>(size - 1));
  close(fd);
  text[got > 0 ? got : 0] = '\0';
}

// Whether the thread `tid` is asleep in the kernel's wait `kind`
// ("futex": "futex_wait_queue", "__futex_wait"; "poll": "do_sys_poll").
bool WaitsIn(pid_t tid, const char* kind) {
  char wchan[64];
  ReadTask(tid, "wchan", wchan, sizeof wchan);
  return std::strstr(wchan, kind) != nullptr;
}

// How often the thread `tid` has gone to sleep so far: the same count a
// second later means one wait all along. -1 where it cannot be read.
long Sleeps(pid_t tid) {
  char status[2048];
  ReadTask(tid, "status", status, sizeof status);
  const char* at = std::strstr(status, "\nvoluntary_ctxt_switches:");
  return at != nullptr ? std::strtol(at + 26, nullptr, 10) : -1;
}

// Whether the local X server of `name` answers a new client's setup
// request (with anything: its setup, a refusal, a request to authenticate)
// within `ms`. Xlib, not needed for this, is left out: its lock may be the
// one the main thread holds.
bool XServerAnswers(const char* name, int ms) {
  const int fd = ConnectToLocalServer(name);
  if (fd < 0) return false;
  // Little-endian, protocol 11.0, no authorisation.
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool answers = false;
  if (send(fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup)) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
      ready = poll(&p, 1, ms);
    } while (ready < 0 && errno == EINTR);
    unsigned char byte;
    answers = ready > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) == 1;
  }
  close(fd);
  return answers;
}

}  // namespace

void RememberDisplay(const char* kind, const char* name) {
  gDisplayKind = kind;
  std::snprintf(gDisplayName, sizeof gDisplayName, "%s", name != nullptr ? name : "");
}

void EndForLostDisplay() {
  process::Line line;
  line << "lost the connection to the display " << gDisplayName << " (" << gDisplayKind << ")";
  line.End(1);
}

bool XServerStillThere(const char* name) {
  const int fd = ConnectToLocalServer(name);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool LocalXServerMissing(const char* name) {
  if (name == nullptr || (name[0] != ':' && std::strncmp(name, "unix:", 5) != 0)) return false;
  return !XServerStillThere(name);
}

int XDisplayLost(Display* display) {
  if (const char* fault = LocalConnectionFault(display)) {
    gDisplayKind = fault;
    EndForLostDisplay();
  }
  constexpr int kGoingMs = 250;
  if (XServerStaysThere(gDisplayName, kGoingMs)) gDisplayKind = "the X server closed the connection";
  EndForLostDisplay();
}

// An X server whose last client has just left resets, and drops every
// connection it has not finished setting up meanwhile: SDL's first
// XOpenDisplay then fails ("x11 not available") though the server is there
// and takes the next connection a moment later. So while the server still
// takes connections, the start is tried again, for at most
// kServerResetWaitMs; one that is not there, or still refuses us then, is
// reported. The server tells nobody when its reset is over, so the tries
// are kRetryMs apart: the one timed wait of the start, and a request to end
// wakes it at once (process::WaitForEndOr).
bool InitThroughServerResets(const char* display) {
  constexpr int kServerResetWaitMs = 1000;
  constexpr int kRetryMs = 20;
  const bool x11 = display != nullptr && *display != '\0';
  const Uint64 start = SDL_GetTicks64();
  XProbe probe(display);
  for (;;) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    EndIfRequestedDuringStart();
    if (!x11 || SDL_GetTicks64() - start >= kServerResetWaitMs || !XServerStillThere(display)) return false;
    if (probe.Refused()) return false;
    if (process::WaitForEndOr(nullptr, 0, kRetryMs) < 0) EndIfRequestedDuringStart();
  }
}

namespace {

// The guard's thread is not joined: joining it would hold the start until
// the scheduler runs it once more, milliseconds on a busy machine. So all
// it uses is here, for the process's lifetime, and its wake is closed by
// whichever of the guard and the thread is done with it last.
struct GuardState {
  int wake = -1;
  std::atomic<bool> stopping{false};
  std::atomic<int> users{0};
  pid_t main = 0;
  char display[256] = "";
};
GuardState gGuard;

void LeaveTheWake() {
  if (gGuard.users.fetch_sub(1) == 1) close(gGuard.wake);
}

void* Guard(void*) {
  process::LeaveOutOfCounts(static_cast<long>(syscall(SYS_gettid)));
  constexpr int kStuckForMs = 1000;
  constexpr int kAnswerMs = 250;
  pollfd p{gGuard.wake, POLLIN, 0};
  long sleeps = -1;
  while (!gGuard.stopping.load()) {
    const int ready = poll(&p, 1, kStuckForMs);
    if (ready != 0) continue;  // woken to stop, or a signal
    // The lines allocate nothing: the allocator's lock may be what the
    // main thread waits on.
    // Left out of the count itself: the main thread is the only other.
    if (process::ThreadsOfThisProcess() == 1 && WaitsIn(gGuard.main, "futex")) {
      process::Line line;
      line << "connecting to the display " << gGuard.display << " failed, and Xlib locked itself up cleaning up "
           << "after it (an allocation failed: out of memory)";
      line.End(1);
    }
    const long before = sleeps;
    sleeps = Sleeps(gGuard.main);
    if (sleeps < 0 || sleeps != before || !WaitsIn(gGuard.main, "poll")) continue;
    if (gGuard.stopping.load() || !XServerAnswers(gGuard.display, kAnswerMs)) continue;
    // One wait for the server for a whole second, while the server answers
    // a new client at once: the answer to this process was lost on its
    // side (xcb drops a reply it has no memory for, and waits for it).
    if (gGuard.stopping.load() || Sleeps(gGuard.main) != sleeps) continue;
    process::Line line;
    line << "connecting to the display " << gGuard.display << " failed: the server answers, but this process lost "
         << "its answer and waited for it (an allocation failed: out of memory?)";
    line.End(1);
  }
  LeaveTheWake();
  return nullptr;
}

}  // namespace

ConnectGuard::ConnectGuard(const char* display) {
  if (gGuard.wake >= 0 || gGuard.users.load() != 0) return;  // one guard, for the one connect of the start
  gGuard.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (gGuard.wake < 0) return;
  gGuard.main = static_cast<pid_t>(syscall(SYS_gettid));
  std::snprintf(gGuard.display, sizeof gGuard.display, "%s", display);
  gGuard.users.store(2);
  process::LeaveOutOfCountsComing();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attr, &Guard, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    process::LeaveOutOfCounts(0);
    gGuard.users.store(1);
  }
  started_ = true;
}

ConnectGuard::~ConnectGuard() {
  if (!started_) return;
  gGuard.stopping.store(true);
  const std::uint64_t one = 1;
  const ssize_t ignored = write(gGuard.wake, &one, sizeof one);
  (void)ignored;
  LeaveTheWake();
}

namespace {

constexpr const char* kSessionBus = "DBUS_SESSION_BUS_ADDRESS";

// As libdbus looks: the variable, else a socket of this user's named bus in
// the runtime folder.
bool SessionBusToBeFound() {
  if (const char* address = std::getenv(kSessionBus); address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st {};
  const std::string bus = std::string(runtime) + "/bus";
  return stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

}  // namespace

NoSessionBusAutolaunch::NoSessionBusAutolaunch() {
  if (SessionBusToBeFound()) return;
  setenv(kSessionBus, "disabled:", 1);
  set_ = true;
}

NoSessionBusAutolaunch::~NoSessionBusAutolaunch() {
  if (set_) unsetenv(kSessionBus);
}

}  // namespace tolvane::platform::sdl
