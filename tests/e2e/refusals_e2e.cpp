// What the programs are refused, and how they say it: a video driver that
// shows no window, an X server that refuses them for a reason, a Wayland
// compositor that cannot be reached, OpenGL that the process or the screen
// cannot have, a box zenity cannot show; a request to end while the start is
// tried again; and a Wayland run that says nothing when nothing is wrong.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

// An end the program chooses itself, at once: well within this.
constexpr Millis kEndLimit(5000);

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Runs `program` with `o` until it ends (at most kEndLimit); its stderr.
struct Ended {
  std::optional<int> status;
  std::string err;
};
Ended runToEnd(const std::string& program, const ProcessOptions& o) {
  Process p({programPath(program)}, o);
  Ended e;
  e.status = p.wait(kEndLimit);
  if (!e.status) p.killGroup();
  e.err = p.stderrText();
  std::cout << program << ": " << p.describeStatus() << "\n" << e.err;
  if (e.status && WIFEXITED(*e.status)) e.status = WEXITSTATUS(*e.status);
  else if (e.status) e.status = 128 + WTERMSIG(*e.status);
  return e;
}

// ---------------------------------------------------------------------------
// A video driver that shows no window, with a working X display: refused at
// once, in one line naming the variable and its value, status 1.

class BlindDriver : public ::testing::TestWithParam<std::string> {};

TEST_P(BlindDriver, IsRefusedInOneLineWithStatusOne) {
  XvfbServer xvfb;
  ProcessOptions o = programEnvironment(xvfb.display());
  o.setEnv["SDL_VIDEODRIVER"] = GetParam();
  const Ended e = runToEnd("tolvane-points", o);
  ASSERT_TRUE(e.status) << "still running " << kEndLimit.count() << " ms after the start\n" << e.err;
  EXPECT_EQ(e.status, std::optional<int>(1)) << e.err;
  const auto lines = linesOf(e.err);
  ASSERT_EQ(lines.size(), 1u) << e.err;
  EXPECT_TRUE(contains(lines[0], "tolvane-points: SDL_VIDEODRIVER=" + GetParam() + " names a video driver that shows no window"))
      << e.err;
}

INSTANTIATE_TEST_SUITE_P(Points, BlindDriver, ::testing::Values("dummy", "evdev", "offscreen", "x11,offscreen"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// ---------------------------------------------------------------------------
// No OpenGL for a reason libGL shows: the program's box as ever
// (":-)~ hrc == NULL"), and its line names the cause.

struct GlCause {
  std::string name;
  std::vector<std::string> xvfbArgs;
  std::string shellBefore;
  std::string line;   // what the program's line starts with
  std::string cause;  // what it says of the cause
};
void PrintTo(const GlCause& c, std::ostream* os) { *os << c.name; }

const GlCause kGlCauses[] = {
    {"addressSpace", {}, "ulimit -v 250000", ": cannot make a GL context: ",
     "(the address space of this process is limited to 250000 kB, ulimit -v: too little for the GL driver"},
    {"eightBitScreen", {"-screen", "0", "1280x1024x8"}, "", ": no OpenGL window could be made: ",
     "(the X screen is 8 bits deep and has no true-colour visual of 15 bits or more: a visual with too few bits"},
};

class NoOpenGlCause : public ::testing::TestWithParam<GlCause> {};

TEST_P(NoOpenGlCause, TheBoxAsEverAndTheLineNamesTheCause) {
  const GlCause& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (!c.shellBefore.empty()) GTEST_SKIP() << "sanitized build: the sanitizers' shadow memory needs the address space";
#endif
  const Variant& v = pointsVariant();
  Session s(v, Server::Xvfb, c.xvfbArgs);
  Launch launch;
  launch.shellBefore = c.shellBefore;
  s.start(launch);
  const auto box = s.waitMessageBox(v.program);
  ASSERT_TRUE(box) << "no message box" << s.report();
  const std::string err = s.program().stderrText();
  std::string line;
  for (const std::string& l : linesOf(err))
    if (contains(l, v.program + c.line)) line = l;
  ASSERT_FALSE(line.empty()) << "no line \"" << v.program << c.line << "...\" on stderr:\n" << err;
  EXPECT_TRUE(contains(line, c.cause)) << line;
  s.program().terminate();
  EXPECT_TRUE(s.endsWithStatus(0, kPromptEnd));
}

INSTANTIATE_TEST_SUITE_P(Points, NoOpenGlCause, ::testing::ValuesIn(kGlCauses),
                         [](const ::testing::TestParamInfo<GlCause>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The start refused for a reason: reported at once, the library's reason
// (where it gives one) once, the program's line last, status 1.

struct Refusal {
  std::string name;
  std::string libraryReason;  // a line the library writes, "" if none
  std::string cause;          // in the program's line
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

const Refusal kRefusals[] = {
    {"noAuthorization", "Authorization required",
     "the X server refused the connection, for the reason it gave above"},
    {"noSuchScreen", "", "the X server has no screen 3"},
    {"noRuntimeDir", "XDG_RUNTIME_DIR is invalid or not set",
     "XDG_RUNTIME_DIR is not set, so no Wayland compositor can be reached (SDL_VIDEODRIVER=wayland)"},
};

class StartRefused : public ::testing::TestWithParam<Refusal> {};

// An authority file with one MIT-MAGIC-COOKIE-1 entry, in the format of
// Xau (lengths big-endian); the server reads every entry of it.
void writeCookieFile(const std::string& path) {
  std::string entry;
  auto field = [&entry](const std::string& bytes) {
    entry += static_cast<char>(bytes.size() >> 8);
    entry += static_cast<char>(bytes.size() & 0xff);
    entry += bytes;
  };
  entry += '\x01';  // FamilyLocal (256)
  entry += '\x00';
  field("localhost");
  field("0");
  field("MIT-MAGIC-COOKIE-1");
  std::mt19937 rng(std::random_device{}());
  std::string cookie(16, '\0');
  for (char& b : cookie) b = static_cast<char>(rng());
  field(cookie);
  std::ofstream(path, std::ios::binary) << entry;
}

TEST_P(StartRefused, SaysWhyOnceWithStatusOne) {
  const Refusal& c = GetParam();
  const std::string dir = makeTempDir("tolvane-e2e-refused");
  const std::string cookie = dir + "/cookie";
  writeCookieFile(cookie);
  // A server that wants a cookie (-auth) where the program has none
  // (XAUTHORITY an empty file).
  XvfbServer xvfb(1280, 1024, 24, c.name == "noAuthorization" ? std::vector<std::string>{"-auth", cookie}
                                                               : std::vector<std::string>{});
  std::string display = xvfb.display();
  ProcessOptions o = programEnvironment(display);
  if (c.name == "noAuthorization") {
    // The harness's servers let anybody in (-ac); a client let in so
    // switches access control on.
    XDisplay x(display);
    XEnableAccessControl(static_cast<Display*>(x.raw()));
    XSync(static_cast<Display*>(x.raw()), False);
    std::ofstream(dir + "/empty").close();
    o.setEnv["XAUTHORITY"] = dir + "/empty";
    const Ended e = runToEnd("tolvane-points", o);
    ASSERT_TRUE(e.status) << "still running " << kEndLimit.count() << " ms after the start";
    EXPECT_EQ(e.status, std::optional<int>(1)) << e.err;
    EXPECT_EQ(countOf(e.err, c.libraryReason), 1u) << e.err;
    const auto lines = linesOf(e.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(contains(lines.back(), "tolvane-points: cannot connect to the display " + display + ": " + c.cause))
        << e.err;
    return;
  }
  if (c.name == "noSuchScreen") {
    display += ".3";
    o.setEnv["DISPLAY"] = display;
  } else {
    o.setEnv["SDL_VIDEODRIVER"] = "wayland";
    o.unsetEnv.push_back("XDG_RUNTIME_DIR");
    o.unsetEnv.push_back("WAYLAND_DISPLAY");
  }
  const Ended e = runToEnd("tolvane-points", o);
  ASSERT_TRUE(e.status) << "still running " << kEndLimit.count() << " ms after the start";
  EXPECT_EQ(e.status, std::optional<int>(1)) << e.err;
  if (!c.libraryReason.empty()) {
    EXPECT_EQ(countOf(e.err, c.libraryReason), 1u) << e.err;
  }
  const auto lines = linesOf(e.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.size(), c.libraryReason.empty() ? 1u : 2u) << e.err;
  const std::string where = c.name == "noRuntimeDir" ? "cannot use the Wayland compositor wayland-0: "
                                                     : "cannot connect to the display " + display + ": ";
  EXPECT_TRUE(contains(lines.back(), "tolvane-points: " + where + c.cause)) << e.err;
}

INSTANTIATE_TEST_SUITE_P(Points, StartRefused, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A SIGTERM while the start is tried again (an X server that takes each
// connection and drops it before its setup, as one that is resetting does):
// taken at once, status 0, and no line.

// A display number nobody uses, held with an X server's lock file.
struct FakeXServer {
  int number = -1;
  int listener = -1;
  std::string socketPath, lockPath;
  std::atomic<int> accepted{0};
  std::atomic<bool> stop{false};
  std::thread thread;

  FakeXServer() {
    ::mkdir("/tmp/.X11-unix", 01777);
    std::mt19937 rng(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 100 && listener < 0; ++attempt) {
      const int n = std::uniform_int_distribution<int>(200, 58999)(rng);
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (fd < 0) continue;
      const std::string pid = std::to_string(::getpid()) + "\n";
      (void)!::write(fd, pid.c_str(), pid.size());
      ::close(fd);
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(s, 16) == 0) {
        number = n;
        listener = s;
        socketPath = path;
        lockPath = lock;
      } else {
        if (s >= 0) ::close(s);
        ::unlink(lock.c_str());
      }
    }
    if (listener < 0) return;
    thread = std::thread([this] {
      while (!stop.load()) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
          const int c = ::accept(listener, nullptr, nullptr);
          if (c >= 0) {
            ::close(c);
            accepted.fetch_add(1);
          }
        }
      }
    });
  }
  ~FakeXServer() {
    stop.store(true);
    if (thread.joinable()) thread.join();
    if (listener >= 0) ::close(listener);
    if (!socketPath.empty()) ::unlink(socketPath.c_str());
    if (!lockPath.empty()) ::unlink(lockPath.c_str());
  }
};

TEST(StartRetry, SigtermDuringItEndsWithStatusZero) {
  FakeXServer server;
  ASSERT_GE(server.listener, 0) << "no display number for a socket of the test's";
  ProcessOptions o = programEnvironment(":" + std::to_string(server.number));
  Process p({programPath("tolvane-points")}, o);
  // Its first attempt, our look after it, and a second attempt: it is
  // trying again.
  ASSERT_TRUE(waitUntil([&] { return server.accepted.load() >= 3 || !p.running(); }, kStartLimit, Millis(2)))
      << p.describeStatus() << "\n" << p.stderrText();
  ASSERT_TRUE(p.running()) << "it ended before it was asked to: " << p.describeStatus() << "\n" << p.stderrText();
  p.terminate();
  const auto status = p.wait(kPromptEnd);
  if (!status) p.killGroup();
  ASSERT_TRUE(status) << "still running " << kPromptEnd.count() << " ms after SIGTERM";
  EXPECT_EQ(p.exitCode(), std::optional<int>(0)) << p.describeStatus() << "\n" << p.stderrText();
  // Nothing at all: neither the failed start's line nor the deadline's
  // ("still running 1000 ms after the request to end"), which would mean
  // the request was left to the deadline.
  EXPECT_EQ(p.stderrText(), "");
}

// ---------------------------------------------------------------------------
// On Wayland a box is zenity's. Where zenity can open no display (GTK sent
// to X11 with no DISPLAY, or to a backend that does not exist), its exit is
// its failure: the program ends named, status 1, as for a box nobody sees.

class WaylandBoxUnseen : public ::testing::TestWithParam<std::string> {};

TEST_P(WaylandBoxUnseen, EndsNamedWithStatusOne) {
  Session s(pointsVariant(), Server::Wayland);
  // Mesa makes no context for a GL version below 1: the program's
  // ":-)~ hrc == NULL" box (an ordinary user meets the priority box first).
  Launch launch = Launch::withEnv({{"MESA_GL_VERSION_OVERRIDE", "0.1"}, {"GDK_BACKEND", GetParam()}});
  launch.answerPriorityBox = false;
  s.start(launch);
  EXPECT_TRUE(s.endsWithStatus(1, kStartLimit)) << s.program().stderrText();
  const std::string err = s.program().stderrText();
  EXPECT_TRUE(contains(err, "tolvane-points: could not show the message box \"")) << err;
  EXPECT_TRUE(contains(err, "zenity, which shows it, could open no display: GDK_BACKEND=" + GetParam())) << err;
}

INSTANTIATE_TEST_SUITE_P(Points, WaylandBoxUnseen, ::testing::Values("x11", "nonsense"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---------------------------------------------------------------------------
// A Wayland run with nothing wrong says nothing of libdecor's plugins.

TEST(WaylandQuiet, ANormalRunPrintsNoDecorationLines) {
  Session s(pointsVariant(), Server::Wayland);
  s.start();
  ASSERT_TRUE(waitUntil([&] { return s.weston().titlesOfClientThatSet("Brellow").size() >= 2 || !s.program().running(); },
                        kStartLimit))
      << "no frame-rate report" << s.report();
  s.program().terminate();
  EXPECT_TRUE(s.endsWithStatus(0));
  const std::string err = s.program().stderrText();
  EXPECT_FALSE(contains(err, "plugin")) << err;
  EXPECT_FALSE(contains(err, "No plugins found")) << err;
  if (runsAsRoot()) {
    EXPECT_EQ(err, "") << "a run with nothing wrong wrote to stderr";
  }
}

}  // namespace
}  // namespace tolvane::e2e
