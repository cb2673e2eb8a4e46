/*
 * Runs a private weston for one test and works it from outside, reading what it does from text the
 * processes write. The constructor starts weston, waits until it is ready, then starts
 * weston-debug, whose output file feeds the title queries. Commands go down a named pipe and their
 * answers come back in weston's log, matched by position through a running count, so they must be
 * sent one at a time. Screenshots come from a separate short-lived client. Set-up and command
 * failures throw std::runtime_error, while waits that may fail in normal use return a bool.
 */
#include "weston.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace tolvane::xh {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A file that does not exist yet reads as an empty string, not as an error; the constructor relies
// on this while it waits for weston-debug's first output.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Failures are ignored, so a folder already gone does no harm. lstat, not stat: a symbolic link to
// a directory is unlinked itself and its target is left alone.
void removeTree(const std::string& dir) {
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = dir + "/" + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        removeTree(path);
      } else {
        ::unlink(path.c_str());
      }
    }
    ::closedir(d);
  }
  ::rmdir(dir.c_str());
}

std::string makePrivateDir(const char* prefix) {
  // 0700; where another user may be let in (allowUser), and given a
  // runtime folder of their own.
  return makeTempDirOthersCanReach(prefix);
}

#ifndef TOLVANE_WESTON_TEST_SEAT
#define TOLVANE_WESTON_TEST_SEAT ""
#endif

// The environment variable wins over the path compiled in, and an empty value counts as unset. The
// path is checked here so that a missing module is reported by name before weston is started.
std::string testSeatModule() {
  const char* v = std::getenv("TOLVANE_WESTON_TEST_SEAT");
  std::string path = (v && *v) ? v : TOLVANE_WESTON_TEST_SEAT;
  if (path.empty() || ::access(path.c_str(), R_OK) != 0)
    fail("the weston test-seat module is missing (" + path + "); set $TOLVANE_WESTON_TEST_SEAT");
  return path;
}

}  // namespace

WestonServer::WestonServer(WestonOptions options) {
  runtimeDir_ = makePrivateDir("tolvane-weston");
  std::random_device seed;
  std::mt19937_64 rng(seed() ^ static_cast<unsigned>(::getpid()));
  std::ostringstream name;
  name << "tolvane-" << std::hex << rng();
  socket_ = name.str();
  control_ = runtimeDir_ + "/control";
  protocolPath_ = runtimeDir_ + "/protocol.log";
  // The pipe must exist before weston starts, since weston is handed its path in the environment.
  if (::mkfifo(control_.c_str(), 0600) != 0) fail("mkfifo: " + std::string(std::strerror(errno)));

  std::vector<std::string> argv{"weston",
                                "--backend=headless-backend.so",
                                "--socket=" + socket_,
                                "--width=" + std::to_string(options.width),
                                "--height=" + std::to_string(options.height),
                                "--no-config",
                                "--use-gl",
                                "--shell=" + options.shell,
                                "--debug",
                                "--idle-time=0"};
  if (options.seat) argv.push_back("--modules=" + testSeatModule());
  if (options.xwayland) argv.push_back("--xwayland");
  ProcessOptions o;
  o.setEnv["XDG_RUNTIME_DIR"] = runtimeDir_;
  o.setEnv["TOLVANE_WESTON_CONTROL"] = control_;
  o.unsetEnv = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"};
  o.workDir = runtimeDir_;
  weston_ = std::make_unique<Process>(argv, o);

  // The wait also ends when weston exits, so a true result alone does not mean it is up; running()
  // is asked again afterwards. With a seat, the socket is not enough: the module must have logged
  // its seat too.
  const bool up = waitUntil(
      [&] {
        return !weston_->running() ||
               (::access(socketPath().c_str(), F_OK) == 0 &&
                (!options.seat || log().find("test-seat: seat0") != std::string::npos));
      },
      Millis(30000), Millis(20));
  if (!up || !weston_->running())
    fail("weston did not start (" + weston_->describeStatus() + "):\n" + log());

  if (options.xwayland) {
    // weston opens the X sockets at once and starts Xwayland on the first
    // connection; it logs the display it took.
    const std::regex listening("xserver listening on display (:[0-9]+)");
    std::smatch m;
    const bool found = waitUntil(
        [&] {
          const std::string text = log();
          if (std::regex_search(text, m, listening)) {
            // The match points into `text`, which lives only for this call, so the display name is
            // copied out here.
            xDisplay_ = m[1];
            return true;
          }
          return !weston_->running();
        },
        Millis(10000), Millis(20));
    // The wait also succeeds when weston exits, which leaves xDisplay_ empty.
    if (!found || xDisplay_.empty()) fail("weston --xwayland named no X display:\n" + log());
  }

  // The protocol stream, where window titles show. weston-debug subscribes
  // once it has bound weston's debug interface; its own wl_display.sync
  // afterwards is the first thing the stream shows.
  ProcessOptions d;
  addClientEnvironment(d);
  debug_ = std::make_unique<Process>(std::vector<std::string>{"weston-debug", "proto", "-o", protocolPath_}, d);
  if (!waitUntil([&] { return !debug_->running() || !protocol().empty(); }, Millis(10000), Millis(10)))
    fail("weston-debug shows no protocol: " + debug_->stderrText());
}

// The order matters: the debug client goes first, weston then gets up to five seconds to end by
// itself, and the folders are removed last, once their users have been stopped.
WestonServer::~WestonServer() {
  debug_.reset();
  if (weston_ && weston_->running()) {
    weston_->terminate();
    weston_->wait(Millis(5000));
  }
  weston_.reset();  // SIGKILL to what is left of its group (Xwayland)
  removeTree(runtimeDir_);
  for (const auto& dir : userRuntimeDirs_) removeTree(dir);
}

void WestonServer::addClientEnvironment(ProcessOptions& options) const {
  options.setEnv["XDG_RUNTIME_DIR"] = runtimeDir_;
  options.setEnv["WAYLAND_DISPLAY"] = socket_;
  // A caller may have listed these names for removal; dropping them there keeps a variable from
  // being both set and unset.
  for (const char* v : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"}) {
    auto& unset = options.unsetEnv;
    unset.erase(std::remove(unset.begin(), unset.end(), v), unset.end());
  }
}

// Mode 0711 lets the user pass through the folder without listing it, and a group of -1 leaves the
// group unchanged. The returned folder is remembered and removed by the destructor, not by the
// caller.
std::string WestonServer::allowUser(uid_t uid) {
  if (::chmod(runtimeDir_.c_str(), 0711) != 0 || ::chown(socketPath().c_str(), uid, static_cast<gid_t>(-1)) != 0)
    fail("cannot let uid " + std::to_string(uid) + " reach " + socketPath() + ": " + std::strerror(errno));
  const std::string own = makePrivateDir("tolvane-runtime");
  userRuntimeDirs_.push_back(own);
  if (::chown(own.c_str(), uid, static_cast<gid_t>(-1)) != 0)
    fail("cannot give " + own + " to uid " + std::to_string(uid) + ": " + std::strerror(errno));
  return own;
}

int WestonServer::command(const std::string& line) {
  const int fd = ::open(control_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open weston's control pipe: " + std::string(std::strerror(errno)));
  const std::string text = line + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) fail("cannot write to weston's control pipe");
  // The module acknowledges every command, in order, one line each:
  // "test-seat: done: COMMAND (N)" or "test-seat: unknown command: ...".
  const int index = ++commands_;
  std::optional<int> count;
  bool understood = true;
  waitUntil(
      [&] {
        std::istringstream in(log());
        std::string ack;
        for (int n = 0; n < index;) {
          // The answer is not there yet: poll again, or give up if weston has ended, which leaves
          // `count` unset.
          if (!std::getline(in, ack)) return !weston_->running();
          if (ack.find("test-seat: done: ") != std::string::npos ||
              ack.find("test-seat: unknown command") != std::string::npos)
            ++n;
        }
        // The number is taken from the last " (": "test-seat: done: size 42 400 300 (1)" gives 1,
        // as atoi stops at the closing bracket.
        const size_t open = ack.rfind(" (");
        understood = ack.find("test-seat: done: ") != std::string::npos && open != std::string::npos;
        if (understood) count = std::atoi(ack.c_str() + open + 2);
        return true;
      },
      Millis(5000), Millis(5));
  // `understood` starts out true, so a timeout or a dead weston falls through to the second
  // message, which carries weston's status.
  if (!understood) fail("weston did not understand \"" + line + "\"");
  if (!count) fail("weston did not carry out \"" + line + "\" (" + weston_->describeStatus() + ")");
  return *count;
}

// Each poll sends a "shown" command and so advances the command count. The last check tells a
// window on screen from a wait cut short by weston's end.
bool WestonServer::waitShown(pid_t client, Millis timeout) {
  return waitUntil([&] { return shown(client) > 0 || !weston_->running(); }, timeout, Millis(50)) &&
         weston_->running();
}

int WestonServer::resize(pid_t client, int width, int height) {
  return command("size " + std::to_string(client) + " " + std::to_string(width) + " " + std::to_string(height));
}

std::string WestonServer::protocol() const { return readFile(protocolPath_); }

// The sample line yields client "0x5634b3e5f480" and title "FPS: 35.7". The end is searched from
// the right, so quotes inside a title are kept, and a last line cut off before its closing `")` is
// skipped until a later read.
std::vector<TitleChange> WestonServer::titles() const {
  // [time][proto] client 0x5634b3e5f480 rq xdg_toplevel@38.set_title("FPS: 35.7")
  std::vector<TitleChange> out;
  std::istringstream in(protocol());
  std::string line;
  const std::string marker = ".set_title(\"";
  while (std::getline(in, line)) {
    const size_t title = line.find(marker);
    const size_t client = line.find("client ");
    if (title == std::string::npos || client == std::string::npos || line.find(" rq ") == std::string::npos) continue;
    const size_t end = line.rfind("\")");
    if (end == std::string::npos || end < title) continue;
    const size_t clientEnd = line.find(' ', client + 7);
    out.push_back({line.substr(client + 7, clientEnd - client - 7),
                   line.substr(title + marker.size(), end - title - marker.size())});
  }
  return out;
}

// The first connection to set `first` is kept for good. With A setting "x", A "Brellow", B
// "Brellow", A "FPS: 35.7", the result is "Brellow", "FPS: 35.7": A's earlier title and all of B's
// are left out.
std::vector<std::string> WestonServer::titlesOfClientThatSet(const std::string& first) const {
  std::vector<std::string> out;
  std::string client;
  for (const auto& t : titles()) {
    if (client.empty() && t.title == first) client = t.client;
    if (!client.empty() && t.client == client) out.push_back(t.title);
  }
  return out;
}

bool WestonServer::titleSeen(const std::string& titleOrPrefix) const {
  for (const auto& t : titles())
    if (t.title.rfind(titleOrPrefix, 0) == 0) return true;
  return false;
}

// Each shot gets a new folder as the working directory, so the file found by its prefix cannot be
// one from an earlier shot.
Image WestonServer::screenshot() {
  const std::string dir = makePrivateDir("tolvane-shot");
  ProcessOptions o;
  addClientEnvironment(o);
  o.workDir = dir;
  Process shooter({"weston-screenshooter"}, o);
  const bool ended = shooter.wait(Millis(10000)).has_value();
  std::string file;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name).rfind("wayland-screenshot-", 0) == 0) file = dir + "/" + e->d_name;
    ::closedir(d);
  }
  if (!ended || shooter.exitCode() != 0 || file.empty()) {
    // The reason is put together before the folder goes, and the folder goes before fail() throws,
    // so a failed shot leaves nothing behind.
    const std::string why = shooter.describeStatus() + ": " + shooter.stderrText();
    removeTree(dir);
    fail("weston-screenshooter took no picture (" + why + ")");
  }
  Image image = Image::readPng(file);
  removeTree(dir);
  return image;
}

// The whole process group is killed, so helpers such as Xwayland in it go too. The result of the
// wait is dropped; a caller who must know that weston is gone needs killAndWaitGone.
void WestonServer::kill() {
  weston_->killGroup();
  weston_->wait(Millis(5000));
}

bool WestonServer::killAndWaitGone(Millis limit) {
  weston_->killGroup();
  return weston_->wait(limit).has_value();
}

}  // namespace tolvane::xh
