// The program among hostile neighbours: another client destroys its window,
// signals come at any moment, the display server says nothing, the user
// has too few processes left, it is started with stderr closed. Whatever
// happens it ends within 2 s of the fault or of the request to end, with
// the status and the message the case calls for.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

// The limit for every end in this file.
constexpr Millis kEndLimit(2000);
// What the program says when it ends itself after a request to end that
// its main thread could not act on in time.
constexpr const char* kOverdue = ": still running 1000 ms after the request to end; ending now";

// How long the program took to end, measured from `since`; fails unless
// it ended within kEndLimit with exit status `code`.
::testing::AssertionResult endsWithin(Session& s, int code, Clock::time_point since, const std::string& what) {
  const auto result = s.endsWithStatus(code, kEndLimit);
  const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - since).count();
  std::cout << s.variant().program << " " << what << ": " << s.program().describeStatus() << ", " << ms
            << " ms\n";
  return result;
}

std::string stderrOf(Session& s) { return s.program().stderrText(); }

// ---------------------------------------------------------------------------
// The main window destroyed by another client

TEST(HostileWindowDestroyed, EndsAtOnceWithStatusOneNamingWhatHappened) {
  Session s(pointsVariant());
  s.start();
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  // It renders: the caption reports a rate.
  ASSERT_TRUE(s.x().waitForTitle(*main, [](const std::string& t) { return t.rfind("FPS: ", 0) == 0; }, kReportLimit))
      << s.report();

  auto* display = static_cast<Display*>(s.x().raw());
  XDestroyWindow(display, *main);
  XSync(display, False);
  const auto destroyed = Clock::now();
  ASSERT_TRUE(endsWithin(s, 1, destroyed, "window destroyed"));
  const std::string err = stderrOf(s);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", *main);
  EXPECT_TRUE(contains(err, s.variant().program + ": the window " + id + " was destroyed by another program on the display " +
                                s.display()))
      << "stderr:\n" << err;
  // One message, no flood of X errors from requests on the dead window.
  EXPECT_EQ(countOf(err, "destroyed by another program"), 1u) << err;
  EXPECT_LE(countOf(err, "X error"), 2u) << err;
  EXPECT_FALSE(contains(err, "X Error of failed request")) << err;
}

// ---------------------------------------------------------------------------
// SIGTERM at any moment: status 0

enum class Moment { Storm, TwoSignals, CloseThenSigterm, AtStart, InALibrarysInitialiser };

struct MomentCase {
  std::string name;
  Moment moment;
};

void PrintTo(const MomentCase& c, std::ostream* os) { *os << c.name; }

const MomentCase kMoments[] = {
    {"stormOfSignals1msApart", Moment::Storm},
    {"twoSignals5to10msApart", Moment::TwoSignals},
    {"closeThenSigtermsUntilItEnds", Moment::CloseThenSigterm},
    {"atStartBeforeTheWindowSystem", Moment::AtStart},
    // Before the program's static constructors: the libraries' own
    // initialisers run first, and a slow one (a cold disk, a busy machine)
    // stretches that time. The handler is in place before them.
    {"whileTheLibrariesInitialise", Moment::InALibrarysInitialiser},
};

// Sends SIGTERM every 2 ms until the program ends (at most `limit`): one
// of them lands in whatever the program is doing on its way out.
void terminateUntilEnded(Process& p, Millis limit) {
  const auto until = Clock::now() + limit;
  while (p.running() && Clock::now() < until) {
    p.terminate();
    std::this_thread::sleep_for(Millis(2));
  }
}

// A private locale folder whose LC_NUMERIC is a FIFO: the program's first
// look at the locale, before it connects to the display, waits in open()
// until the test opens the other end, so a signal meets it there.
struct HeldLocale {
  std::string dir, fifo;
  HeldLocale() {
    dir = makeTempDirOthersCanReach("tolvane-e2e-locale");
    ::chmod(dir.c_str(), 0755);
    ::mkdir((dir + "/zz_ZZ").c_str(), 0755);
    fifo = dir + "/zz_ZZ/LC_NUMERIC";
    if (::mkfifo(fifo.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
    ::chmod(fifo.c_str(), 0666);
  }
  ~HeldLocale() {
    ::unlink(fifo.c_str());
    ::rmdir((dir + "/zz_ZZ").c_str());
    ::rmdir(dir.c_str());
  }
  // Lets a waiting open() go on; the locale then reads as empty.
  void release() {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
};

std::string wchanOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string w;
  std::getline(in, w);
  return w;
}

class HostileSigterm : public ::testing::TestWithParam<MomentCase> {};

TEST_P(HostileSigterm, EndsWithStatusZero) {
  const MomentCase& c = GetParam();
  Session s(pointsVariant());
  std::optional<HeldLocale> locale;
  Launch launch;
  if (c.moment == Moment::AtStart) {
    locale.emplace();
    launch.setEnv = {{"LOCPATH", locale->dir}, {"LC_ALL", "zz_ZZ"}};
    launch.answerPriorityBox = false;
  }
  if (c.moment == Moment::InALibrarysInitialiser) {
    // Its FIFO is what holds the preloaded library's initialiser.
    locale.emplace();
    const char* built = std::getenv("TOLVANE_HELD_INITIALISER_LIBRARY");
    std::string preload = built != nullptr && *built != '\0' ? built : TOLVANE_E2E_HELD_INITIALISER;
    const auto base = programEnvironment("").setEnv;
    if (auto it = base.find("LD_PRELOAD"); it != base.end()) preload = it->second + " " + preload;
    launch.setEnv = {{"LD_PRELOAD", preload}, {"TOLVANE_E2E_HOLD_FIFO", locale->fifo}};
    launch.answerPriorityBox = false;
  }
  if (c.moment == Moment::TwoSignals) {
    // The second signal may meet any step of the end the first asked
    // for: several runs, the gap from 5 to 10 ms.
    for (int gap = 5; gap <= 10; ++gap) {
      SCOPED_TRACE("gap " + std::to_string(gap) + " ms");
      s.start();
      ASSERT_TRUE(s.waitMainWindowMapped()) << s.report();
      const auto asked = Clock::now();
      s.program().terminate();
      std::this_thread::sleep_for(Millis(gap));
      s.program().terminate();
      ASSERT_TRUE(endsWithin(s, 0, asked, c.name + " " + std::to_string(gap) + " ms"));
      EXPECT_FALSE(contains(stderrOf(s), kOverdue)) << stderrOf(s);
    }
    return;
  }
  s.start(launch);
  Process& p = s.program();

  Clock::time_point asked;
  if (c.moment == Moment::AtStart || c.moment == Moment::InALibrarysInitialiser) {
    // Held in its first look at the locale, before the window system, or in
    // a library's initialiser, before the program's own.
    ASSERT_TRUE(waitUntil([&] { return wchanOf(p.pid()) == "wait_for_partner" || !p.running(); }, kQuickLimit,
                          Millis(1)))
        << "never reached the locale: " << wchanOf(p.pid()) << s.report();
    asked = Clock::now();
    p.terminate();
    std::this_thread::sleep_for(Millis(50));
    locale->release();
  } else {
    const auto main = s.waitMainWindowMapped();
    ASSERT_TRUE(main) << s.report();
    asked = Clock::now();
    switch (c.moment) {
      case Moment::Storm:
        for (int i = 0; i < 20 && p.running(); ++i) {
          p.terminate();
          std::this_thread::sleep_for(Millis(1));
        }
        break;
      case Moment::CloseThenSigterm:
        s.x().closeLikeUser(*main);
        std::this_thread::sleep_for(Millis(5));
        terminateUntilEnded(p, kEndLimit);
        break;
      case Moment::TwoSignals:
      case Moment::AtStart:
      case Moment::InALibrarysInitialiser:
        break;
    }
  }
  ASSERT_TRUE(endsWithin(s, 0, asked, c.name));
  // The end asked for, not a death by the signal or Xlib, nor the deadline.
  const std::string err = stderrOf(s);
  EXPECT_FALSE(contains(err, kOverdue)) << err;
  EXPECT_FALSE(contains(err, "X Error of failed request")) << err;
  EXPECT_FALSE(contains(err, "X error")) << err;
}

INSTANTIATE_TEST_SUITE_P(Points, HostileSigterm, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<MomentCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Nothing blocks a SIGTERM: the main thread stuck in a library call

// An X display that accepts connections and then says nothing: a listening
// socket in the abstract namespace, where Xlib looks first, at a free
// display number. Connections wait in its backlog, never accepted.
struct SilentXServer {
  int fd = -1;
  std::string display;
  SilentXServer() {
    std::mt19937 random(std::random_device{}());
    for (int tries = 0; tries < 50 && fd < 0; ++tries) {
      const int number = 6000 + static_cast<int>(random() % 20000);
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      if (::access(path.c_str(), F_OK) == 0) continue;
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path + 1, path.data(), path.size());
      const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      if (::bind(s, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(s, 16) == 0) {
        fd = s;
        display = ":" + std::to_string(number);
      } else {
        ::close(s);
      }
    }
    if (fd < 0) throw std::runtime_error("no free display number for the silent server");
  }
  ~SilentXServer() { ::close(fd); }
};

enum class Stuck { SilentServer, ServerGrab, TooFewProcessesInTheBox };

struct StuckCase {
  std::string name;
  Stuck stuck;
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

const StuckCase kStuck[] = {
    {"silentServer", Stuck::SilentServer},
    {"serverGrab", Stuck::ServerGrab},
    {"tooFewProcessesInTheBox", Stuck::TooFewProcessesInTheBox},
};

class HostileStuck : public ::testing::TestWithParam<StuckCase> {};

TEST_P(HostileStuck, SigtermEndsItWithStatusZeroAndSaysSo) {
  const StuckCase& c = GetParam();
  Session s(pointsVariant());
  std::optional<SilentXServer> silent;
  Launch launch;
  switch (c.stuck) {
    case Stuck::SilentServer:
      silent.emplace();
      launch.setEnv = {{"DISPLAY", silent->display}};
      launch.answerPriorityBox = false;
      break;
    case Stuck::ServerGrab:
      break;
    case Stuck::TooFewProcessesInTheBox:
      // RLIMIT_NPROC binds only an ordinary user (root's processes are
      // exempt): with a limit of 1 every thread and fork the program tries
      // fails. The priority is refused too, so the box comes first; SDL,
      // unable to fork its helper, draws it in the program's own process.
      launch = asOrdinaryUser();
      launch.answerPriorityBox = false;
      launch.shellBefore = "ulimit -u 1";
      break;
  }
  s.start(launch);
  Process& p = s.program();

  switch (c.stuck) {
    case Stuck::SilentServer: {
      // Waiting for the server's first answer, for ever: its connection is
      // in the server's backlog, and its main thread in poll.
      pollfd pending{silent->fd, POLLIN, 0};
      ASSERT_TRUE(waitUntil([&] { return ::poll(&pending, 1, 0) > 0 || !p.running(); }, kStartLimit, Millis(2)))
          << "never connected" << s.report();
      ASSERT_TRUE(waitUntil([&] { return contains(wchanOf(p.pid()), "poll") || !p.running(); }, kQuickLimit,
                            Millis(2)))
          << "not waiting for the answer: " << wchanOf(p.pid()) << s.report();
      ASSERT_TRUE(p.running()) << s.report();
      break;
    }
    case Stuck::ServerGrab: {
      const auto main = s.waitMainWindowMapped();
      ASSERT_TRUE(main) << s.report();
      XGrabServer(static_cast<Display*>(s.x().raw()));
      s.x().sync();
      std::this_thread::sleep_for(Millis(200));
      break;
    }
    case Stuck::TooFewProcessesInTheBox:
      ASSERT_TRUE(s.waitMessageBox(kPriorityBoxTitle)) << s.report();
      break;
  }
  const auto asked = Clock::now();
  p.terminate();
  const bool ended = endsWithin(s, 0, asked, c.name);
  if (c.stuck == Stuck::ServerGrab) XUngrabServer(static_cast<Display*>(s.x().raw()));
  ASSERT_TRUE(ended) << s.report();
  const std::string err = stderrOf(s);
  if (c.stuck == Stuck::ServerGrab) {
    // Under a grab the program may also get through before its deadline.
    EXPECT_FALSE(contains(err, "X Error of failed request")) << err;
  } else {
    EXPECT_TRUE(contains(err, s.variant().program + kOverdue)) << "stderr:\n" << err;
  }
  if (c.stuck == Stuck::TooFewProcessesInTheBox) {
    EXPECT_FALSE(contains(err, "terminate called")) << err;
    // The box went with the program.
    EXPECT_TRUE(s.messageBoxes(kPriorityBoxTitle).empty()) << s.report();
  }
}

INSTANTIATE_TEST_SUITE_P(Points, HostileStuck, ::testing::ValuesIn(kStuck),
                         [](const ::testing::TestParamInfo<StuckCase>& info) { return info.param.name; });

// With no thread to be had, the GL driver draws in the program's own
// thread (it would otherwise wait for ever for threads it could not
// start): after the box, the surface is drawn and the caption reports.
TEST(HostileProcesses, WithNoThreadToBeHadItStillDraws) {
  Session s(pointsVariant());
  Launch launch = asOrdinaryUser();
  launch.answerPriorityBox = false;
  launch.shellBefore = "ulimit -u 1";
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer's check at exit needs a thread of its own.
  launch.setEnv["ASAN_OPTIONS"] = programEnvironment("").setEnv["ASAN_OPTIONS"] + ":detect_leaks=0";
#endif
  s.start(launch);
  const auto box = s.waitMessageBox(kPriorityBoxTitle);
  ASSERT_TRUE(box) << s.report();
  s.x().pressReturn(*box);
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  ASSERT_TRUE(s.x().waitForTitle(*main, [](const std::string& t) { return isRateCaption(t, '.'); }, kReportLimit))
      << "caption \"" << s.x().title(*main) << "\"" << s.report();
  const Image shot = s.waitForDrawn(*main);
  expectSurfacePicture(shot, s.variant(), s.save(shot, "one-thread"));
  const auto asked = Clock::now();
  s.program().terminate();
  ASSERT_TRUE(endsWithin(s, 0, asked, "ulimit -u 1, drawing"));
  EXPECT_FALSE(contains(stderrOf(s), kOverdue)) << stderrOf(s);
}

// Near the user's process limit: some threads can be had, not as many as
// the GL driver starts by default (one per CPU). Mesa 22.3's llvmpipe
// waits for ever for a rendering thread it could not start, so the first
// frame never ended: a black "Brellow" window that ignored its close
// button. The program now asks the driver for no more threads than it can
// start. The limit counts every process of the user, other programs' too,
// so each run has a user namespace of its own, in which the program's own
// threads are all that count.
class HostileProcessLimit : public ::testing::TestWithParam<int> {};

TEST_P(HostileProcessLimit, ItDrawsAndEndsOnClose) {
  if (std::system("/usr/bin/unshare --user --map-current-user true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no user namespace to be had here (unshare --user), which the limit needs to be exact";
  }
  const int limit = GetParam();
  Session s(pointsVariant());
  Launch launch = asOrdinaryUser();
  launch.ownUserNamespace = true;
  launch.shellBefore = "ulimit -u " + std::to_string(limit);
  s.start(launch);
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  ASSERT_TRUE(s.x().waitForTitle(*main, [](const std::string& t) { return isRateCaption(t, '.'); }, kReportLimit))
      << "caption \"" << s.x().title(*main) << "\"" << s.report();
  const Image shot = s.waitForDrawn(*main);
  expectSurfacePicture(shot, s.variant(), s.save(shot, "ulimit-u-" + std::to_string(limit)));
  s.x().closeLikeUser(*main);
  const auto asked = Clock::now();
  ASSERT_TRUE(endsWithin(s, 0, asked, "ulimit -u " + std::to_string(limit) + ", closed"));
  EXPECT_FALSE(contains(stderrOf(s), kOverdue)) << stderrOf(s);
}

INSTANTIATE_TEST_SUITE_P(Points, HostileProcessLimit, ::testing::Values(2, 3, 5, 8, 12),
                         [](const ::testing::TestParamInfo<int>& info) { return "ulimit_u_" + std::to_string(info.param); });

// ---------------------------------------------------------------------------
// Descriptors

// Started with stderr closed, the program's display connection would get
// fd 2, and the X error reporter's text would go into it. Indirect GL makes
// such an error at start.
TEST(HostileDescriptors, StartedWithStderrClosedItStartsAndEndsOnSigterm) {
  Session s(pointsVariant());
  Launch launch = Launch::withEnv({{"LIBGL_ALWAYS_INDIRECT", "1"}});
  launch.shellBefore = "exec 2>&-";
  s.start(launch);
  Process& p = s.program();
  // It gets through its start: its GL box (":-)~ hrc == NULL", indirect GL
  // is off in the server) or its main window shows.
  std::optional<WindowId> shown;
  waitUntil(
      [&] {
        auto boxes = s.messageBoxes(s.variant().program);
        if (!boxes.empty()) shown = boxes.front();
        if (auto w = s.mainWindow(false)) shown = w->id;
        return shown.has_value() || !p.running();
      },
      Millis(15000), Millis(20));
  ASSERT_TRUE(shown) << "nothing shown" << s.report();
  const auto asked = Clock::now();
  p.terminate();
  ASSERT_TRUE(endsWithin(s, 0, asked, "stderr closed"));
  // Nothing of ours went into the display connection, which would have
  // broken it: no window of its own was left behind in a broken state.
  EXPECT_TRUE(s.messageBoxes(s.variant().program).empty()) << s.report();
}

// Too few descriptors for what it needs (ulimit -n 5: the display's
// connections take the last ones, and the GL driver and the boxes would
// fail without a word): it says so and ends instead of running blind.
TEST(HostileDescriptors, TooFewForItsStartItSaysSoAndEndsWithStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  // UBSan's own checks need descriptors (it tests memory through a pipe):
  // under ulimit -n 5 its vptr check reports a false error at the first
  // static constructor and ends the process before the program runs.
  GTEST_SKIP() << "sanitized build: the sanitizers' runtime needs descriptors of its own";
#endif
  Session s(pointsVariant());
  Launch launch;
  launch.shellBefore = "ulimit -n 5";
  launch.answerPriorityBox = false;
  const auto started = Clock::now();
  s.start(launch);
  ASSERT_TRUE(endsWithin(s, 1, started, "ulimit -n 5"));
  const std::string err = stderrOf(s);
  EXPECT_TRUE(contains(err, s.variant().program + ": too few file descriptors to connect to the display " +
                                s.display() + " and start the GL driver (the limit is 5, see ulimit -n)"))
      << "stderr:\n" << err;
}

// A desktop's two D-Bus buses, which SDL connects to (for the input method
// and RealtimeKit), each taking a descriptor of the program's: two bus
// daemons of the program's user, one standing for the system bus.
struct DesktopBuses {
  std::string dir;
  std::vector<std::unique_ptr<Process>> daemons;
  std::map<std::string, std::string> environment;
  explicit DesktopBuses(const Launch& as) {
    char templ[] = "/tmp/tolvane-e2e-buses-XXXXXX";
    if (!::mkdtemp(templ)) throw std::runtime_error("mkdtemp failed");
    dir = templ;
    ::chmod(dir.c_str(), 0777);
    for (const char* bus : {"system", "session"}) {
      const std::string path = dir + "/" + bus;
      ProcessOptions o;
      o.uid = as.uid;
      o.gid = as.gid;
      daemons.push_back(std::make_unique<Process>(
          std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + path}, o));
      if (!waitUntil([&] { return ::access(path.c_str(), F_OK) == 0 || !daemons.back()->running(); }, kQuickLimit)) {
        throw std::runtime_error(std::string("the ") + bus + " bus did not come up");
      }
      environment[std::string("DBUS_") + (bus[1] == 'y' ? "SYSTEM" : "SESSION") + "_BUS_ADDRESS"] = "unix:path=" + path;
    }
  }
  ~DesktopBuses() {
    daemons.clear();
    ::unlink((dir + "/system").c_str());
    ::unlink((dir + "/session").c_str());
    ::rmdir(dir.c_str());
  }
};

// Whatever the limit, as an ordinary user on a desktop (both buses): the
// program either refuses at once, saying so, or shows its priority box and
// then draws; never the run without its boxes. Measured before: ulimit -n 6
// ended in "x11 not available", 7 in libdbus's abort (SIGABRT), and a
// desktop that takes a few more lost both boxes and ran blind.
class HostileDescriptorLimit : public ::testing::TestWithParam<int> {};

TEST_P(HostileDescriptorLimit, ItRefusesSayingSoOrShowsItsBoxAndDraws) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "sanitized build: the sanitizers' runtime needs descriptors of its own";
#endif
  const int limit = GetParam();
  Session s(pointsVariant());
  Launch launch = asOrdinaryUser();
  DesktopBuses buses(launch);
  launch.setEnv = buses.environment;
  launch.shellBefore = "ulimit -n " + std::to_string(limit);
  const auto started = Clock::now();
  s.start(launch);
  Process& p = s.program();
  std::optional<WindowInfo> main;
  waitUntil([&] { return (main = s.mainWindow(false)).has_value() || !p.running(); }, kStartLimit, Millis(20));
  if (!main) {
    ASSERT_TRUE(endsWithin(s, 1, started, "ulimit -n " + std::to_string(limit)));
    const std::string err = stderrOf(s);
    EXPECT_TRUE(contains(err, s.variant().program + ": too few file descriptors to connect to the display " +
                                  s.display() + " and start the GL driver (the limit is " + std::to_string(limit) +
                                  ", see ulimit -n)"))
        << "stderr:\n" << err;
    EXPECT_EQ(countOf(err, "\n"), 1u) << "one line only:\n" << err;
    return;
  }
  ASSERT_TRUE(s.x().waitForTitle(main->id, [](const std::string& t) { return isRateCaption(t, '.'); }, kReportLimit))
      << s.report();
  const Image shot = s.waitForDrawn(main->id);
  expectSurfacePicture(shot, s.variant(), s.save(shot, "ulimit-n-" + std::to_string(limit)));
  EXPECT_TRUE(stderrOf(s).empty()) << stderrOf(s);
  s.x().closeLikeUser(main->id);
  EXPECT_TRUE(endsWithin(s, 0, Clock::now(), "ulimit -n " + std::to_string(limit) + ", closed"));
}

INSTANTIATE_TEST_SUITE_P(Points, HostileDescriptorLimit, ::testing::Range(6, 21),
                         [](const ::testing::TestParamInfo<int>& info) { return "ulimit_n_" + std::to_string(info.param); });

// Descriptors gone later, while the priority box is up (the limit lowered
// under the running program below what it has open): the next box, for the
// missing OpenGL, cannot be shown (no pipe for SDL's helper, no connection
// for the box in the process, and zenity aborts). Before, the program ran on
// blind: a black window at 200,000 frames a second, ending with status 0.
TEST(HostileDescriptors, ABoxThatCannotBeShownEndsItWithStatusOneAndItsText) {
#if defined(__SANITIZE_ADDRESS__)
  // As above: with 3 descriptors UBSan's vptr check (it tests memory
  // through a pipe) reports a false error at the box watcher's std::thread
  // and ends the process before the program can say anything.
  GTEST_SKIP() << "sanitized build: the sanitizers' runtime needs descriptors of its own";
#endif
  if (std::system("/usr/bin/unshare --user --map-current-user true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no user namespace to be had here (unshare --user)";
  }
  Session s(pointsVariant());
  // The test's own user in a user namespace of its own: refused the
  // priority even as root (no CAP_SYS_NICE there), so the box comes, and
  // its limit is the test's to lower (root here has no CAP_SYS_RESOURCE
  // over another user's process).
  Launch launch = Launch::withEnv(kNoOpenGl);
  launch.ownUserNamespace = true;
  launch.answerPriorityBox = false;
  s.start(launch);
  Process& p = s.program();
  const auto box = s.waitMessageBox(kPriorityBoxTitle);
  ASSERT_TRUE(box) << s.report();
  // Below what it has open: the descriptors it has stay, no new one opens.
  rlimit limit{};
  ASSERT_EQ(::prlimit(p.pid(), RLIMIT_NOFILE, nullptr, &limit), 0) << std::strerror(errno);
  limit.rlim_cur = 3;
  ASSERT_EQ(::prlimit(p.pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
  s.x().pressReturn(*box);
  const auto answered = Clock::now();
  ASSERT_TRUE(endsWithin(s, 1, answered, "descriptors gone under the box")) << s.report();
  const std::string err = stderrOf(s);
  EXPECT_TRUE(contains(err, s.variant().program + ": could not show the message box \"" + s.variant().program +
                                "\" (\":-)~ hrc == NULL\"): "))
      << "stderr:\n" << err;
  EXPECT_TRUE(s.messageBoxes(s.variant().program).empty()) << s.report();
}

// ---------------------------------------------------------------------------
// An allocation that fails: the Nth of the run, once, for N through the
// start-up (connecting, the boxes, the GL driver and its first frames). Each
// run ends with status 0 or 1 and a line that says why, or it draws. Before,
// some ended in SIGSEGV or SIGABRT (an Xlib assertion) with only the
// library's text, a failed allocation in xcb was reported as "the X server
// closed the connection", and Xlib could lock itself up in XOpenDisplay.
// And xcb, having lost a reply to the failed allocation, waited in poll
// for it for ever while SDL connected, as it would for a server that is
// only slow: it now ends named, once the server answers a new client at
// once (the runs that meet it are counted). A run that neither ends nor
// draws nor shows a box within the start's limit fails, with where it
// waits: no hang passes.

std::string FailAllocLibrary() {
  const char* v = std::getenv("TOLVANE_FAIL_ALLOC_LIBRARY");
  return v != nullptr && *v != '\0' ? v : TOLVANE_E2E_FAIL_ALLOC;
}

TEST(HostileAllocation, AFailedAllocationEndsTheRunNamedOrItDraws) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "sanitized build: the sanitizer's allocator cannot be preloaded over";
#endif
  Session s(pointsVariant());
  const std::string prefix = s.variant().program + ": ";
  int ended = 0, drew = 0, lostAnswer = 0;
  for (int n = 1; n <= 700; n += 9) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    Launch launch = Launch::withEnv({{"LD_PRELOAD", FailAllocLibrary()}, {"TOLVANE_FAIL_ALLOC", std::to_string(n)}});
    s.start(launch);
    Process& p = s.program();
    std::optional<WindowInfo> main;
    bool drawing = false, boxed = false;
    const auto until = [&] {
      main = s.mainWindow(true);
      drawing = main && isRateCaption(s.x().title(main->id), '.');
      boxed = !s.messageBoxes(s.variant().program).empty();
      return drawing || boxed || !p.running();
    };
    waitUntil(until, kStartLimit, Millis(20));
    const auto asked = Clock::now();
    if (p.running()) {
      ASSERT_TRUE(drawing || boxed) << "neither ended nor drew nor showed a box within " << kStartLimit.count()
                                    << " ms, waiting in " << wchanOf(p.pid()) << s.report();
      p.terminate();
      ASSERT_TRUE(endsWithin(s, 0, asked, "allocation " + std::to_string(n) + (drawing ? ", drawing" : ", a box up")));
      EXPECT_FALSE(contains(stderrOf(s), kOverdue)) << stderrOf(s);
      ++drew;
      continue;
    }
    ++ended;
    const std::string err = stderrOf(s);
    std::cout << "allocation " << n << ": " << p.describeStatus() << "; " << err;
    ASSERT_TRUE(p.exitCode() == 0 || p.exitCode() == 1) << p.describeStatus() << "\n" << err;
    // Its own line, the last, says why.
    const std::size_t last = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
    const std::string lastLine = err.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(lastLine.rfind(prefix, 0), 0u) << "stderr:\n" << err;
    EXPECT_FALSE(contains(err, "closed the connection")) << err;
    if (contains(err, "lost its answer")) ++lostAnswer;
  }
  std::cout << ended << " runs ended (" << lostAnswer << " of them on xcb's lost reply), " << drew
            << " drew or showed a box\n";
}

// Xlib (libX11 1.8) locks itself up when one of the allocations setting up
// a connection's lock fails: cleaning up, it destroys a condition variable
// it allocated but never initialised, and pthread_cond_destroy waits on a
// futex for ever for the waiters the garbage in it counts. Whether it is
// garbage is up to the heap, so the heap is made to hand out filled memory
// (glibc's malloc perturbation), and Xlib's own allocations (not xcb's, not
// libc's) fail one at a time, the first kXlibAllocations of them, which
// take in those of the connection's lock. Each run ends with status 1 and
// its line, or draws; and at least one meets the lock-up and ends with the
// line that names it, within the start's limit: no hang passes.
TEST(HostileAllocation, XlibLockedUpWhileConnectingEndsTheRunNamed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "sanitized build: the sanitizer's allocator cannot be preloaded over";
#endif
  constexpr int kXlibAllocations = 16;
  Session s(pointsVariant());
  const std::string lockedUp = s.variant().program + ": connecting to the display " + s.display() +
                               " failed, and Xlib locked itself up cleaning up after it";
  int locked = 0;
  for (int n = 1; n <= kXlibAllocations; ++n) {
    SCOPED_TRACE("Xlib's allocation " + std::to_string(n) + " fails");
    Launch launch = Launch::withEnv({{"LD_PRELOAD", FailAllocLibrary()},
                                     {"TOLVANE_FAIL_ALLOC", std::to_string(n)},
                                     {"TOLVANE_FAIL_ALLOC_IN", "libX11.so"},
                                     {"GLIBC_TUNABLES", "glibc.malloc.perturb=85"}});
    const auto started = Clock::now();
    s.start(launch);
    Process& p = s.program();
    bool drawing = false, boxed = false;
    const auto until = [&] {
      const std::optional<WindowInfo> main = s.mainWindow(true);
      drawing = main && isRateCaption(s.x().title(main->id), '.');
      boxed = !s.messageBoxes(s.variant().program).empty();
      return drawing || boxed || !p.running();
    };
    waitUntil(until, kStartLimit, Millis(20));
    if (p.running()) {
      ASSERT_TRUE(drawing || boxed) << "neither ended nor drew nor showed a box within " << kStartLimit.count()
                                    << " ms, waiting in " << wchanOf(p.pid()) << s.report();
      const auto asked = Clock::now();
      p.terminate();
      ASSERT_TRUE(endsWithin(s, 0, asked, "Xlib's allocation " + std::to_string(n)));
      continue;
    }
    const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - started).count();
    const std::string err = stderrOf(s);
    std::cout << "Xlib's allocation " << n << ": " << p.describeStatus() << " after " << ms << " ms; " << err;
    ASSERT_EQ(p.exitCode(), 1) << p.describeStatus() << "\n" << err;
    if (contains(err, lockedUp)) ++locked;
  }
  std::cout << locked << " of " << kXlibAllocations << " runs met Xlib's lock-up\n";
  EXPECT_GE(locked, 1) << "no run met Xlib's lock-up: its allocations have moved past the first "
                       << kXlibAllocations;
}

// ---------------------------------------------------------------------------
// A forged ConfigureNotify: any client may send one with a false size. The
// picture follows the window's real size, not the forged one.

struct ForgedSize {
  std::string name;
  int width, height;
};

void PrintTo(const ForgedSize& c, std::ostream* os) { *os << c.name; }

const ForgedSize kForged[] = {
    {"small", 100, 100},
    {"large", 4000, 3000},
    {"zeroHeight", 640, 0},
};

class HostileConfigure : public ::testing::TestWithParam<ForgedSize> {};

TEST_P(HostileConfigure, ForgedSizeChangesNothing) {
  const ForgedSize& c = GetParam();
  Session s(pointsVariant());
  s.start();
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  auto* display = static_cast<Display*>(s.x().raw());
  XEvent forged{};
  forged.xconfigure.type = ConfigureNotify;
  forged.xconfigure.display = display;
  forged.xconfigure.event = *main;
  forged.xconfigure.window = *main;
  forged.xconfigure.x = kMainClient.x;
  forged.xconfigure.y = kMainClient.y;
  forged.xconfigure.width = c.width;
  forged.xconfigure.height = c.height;
  forged.xconfigure.above = None;
  XSendEvent(display, *main, False, StructureNotifyMask, &forged);
  s.x().sync();
  // The ripple has spread by then, and several frames were drawn since.
  std::this_thread::sleep_for(kRippleSpread);
  ASSERT_TRUE(s.program().running()) << s.report();
  EXPECT_TRUE(s.hasClientArea(*main, kMainClient)) << s.report();
  const Image shot = s.waitForDrawn(*main);
  expectSurfacePicture(shot, s.variant(), s.save(shot, c.name));
  s.x().closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(Points, HostileConfigure, ::testing::ValuesIn(kForged),
                         [](const ::testing::TestParamInfo<ForgedSize>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Crashes under tight limits say where they happened

struct TightLimit {
  std::string name, ulimit;
};

void PrintTo(const TightLimit& c, std::ostream* os) { *os << c.name; }

// A 32 KB stack is met at the same place every time (in the GL driver's
// compiler). (A small address
// space, ulimit -v, is not: measured by hand, 300-800 MB end in a SIGSEGV in
// the GL driver, which now says so, or in an abort with the library's own
// word, LLVM's "out of memory" or glibc's "double free", depending on how
// many threads the driver starts.)
// 16 KB is too little even for the start: it may crash in the dynamic
// loader, before the program's first initialiser, where nothing of ours
// can speak yet (seen in 1 of 4 runs).
const TightLimit kTightLimits[] = {
    {"stack32KB", "ulimit -s 32"},
};

class HostileLimits : public ::testing::TestWithParam<TightLimit> {};

TEST_P(HostileLimits, ACrashNamesTheSignalAndThePlace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "sanitized build: the sanitizer reports crashes itself";
#endif
  const TightLimit& c = GetParam();
  Session s(pointsVariant());
  Launch launch;
  launch.shellBefore = c.ulimit;
  s.start(launch);
  Process& p = s.program();
  ASSERT_TRUE(p.wait(kStartLimit)) << "still running under " << c.ulimit << s.report();
  // A failure like any other: named, then status 1.
  EXPECT_EQ(p.exitCode(), std::optional<int>(1)) << p.describeStatus() << s.report();
  const std::string err = stderrOf(s);
  std::cout << c.name << ": " << p.describeStatus() << "; " << err;
  // A user refused the raised priority meets the priority box first. SDL
  // draws it in a forked child, which runs on the same 32 KB; where the
  // stack's random start leaves the child too little (about 1 run in 6 as
  // an ordinary user), the box cannot be shown, SDL's fallback (zenity) cannot
  // start either, and the program ends naming that instead of the crash
  // that would have come after the box.
  const std::string boxLost = s.variant().program + ": could not show the message box \"";
  if (::geteuid() != 0 && contains(err, boxLost)) {
    EXPECT_EQ(countOf(err, boxLost), 1u) << err;
    EXPECT_EQ(countOf(err, ": SIGSEGV in "), 0u) << err;
    return;
  }
  EXPECT_TRUE(contains(err, s.variant().program + ": SIGSEGV in /")) << "stderr:\n" << err;
  EXPECT_EQ(countOf(err, ": SIGSEGV in "), 1u) << err;
}

INSTANTIATE_TEST_SUITE_P(Points, HostileLimits, ::testing::ValuesIn(kTightLimits),
                         [](const ::testing::TestParamInfo<TightLimit>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A compositor SDL would crash on: the program says what is wrong and ends
// with status 1.

TEST(HostileCompositor, WithoutASeatItSaysSoAndEndsWithStatusOne) {
  WestonOptions options;
  options.seat = false;
  WestonServer weston(options);
  ProcessOptions o = programEnvironment("");
  weston.addClientEnvironment(o);
  o.setEnv["SDL_VIDEODRIVER"] = "wayland";
  const auto started = Clock::now();
  Process p({programPath("tolvane-points")}, o);
  const auto status = p.wait(kEndLimit);
  const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - started).count();
  std::cout << "no seat: " << p.describeStatus() << ", " << ms << " ms\n";
  ASSERT_TRUE(status) << "still running " << kEndLimit.count() << " ms after start";
  EXPECT_EQ(p.exitCode(), std::optional<int>(1)) << p.describeStatus() << "\n" << p.stderrText();
  EXPECT_TRUE(contains(p.stderrText(), "tolvane-points: cannot use the Wayland compositor " + o.setEnv.at("WAYLAND_DISPLAY") +
                                           ": it offers no seat (no keyboard, no pointer), which SDL needs"))
      << p.stderrText();
}

// A socket listening at `path`, a compositor's name in a runtime folder of
// the test's; -1 (errno set) if it cannot be made.
int ListenAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// A Wayland socket whose server takes each connection and closes it at once.
TEST(HostileCompositor, ThatClosesTheConnectionAtOnceItSaysSoAndEndsWithStatusOne) {
  const std::string dir = makeTempDir("tolvane-e2e-runtime");
  const std::string path = dir + "/closing-0";
  const int listener = ListenAt(path);
  ASSERT_GE(listener, 0) << "cannot listen at " << path << ": " << std::strerror(errno);
  std::atomic<bool> stop{false};
  std::thread server([&] {
    while (!stop.load()) {
      pollfd fd{listener, POLLIN, 0};
      if (::poll(&fd, 1, 20) > 0) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c >= 0) ::close(c);
      }
    }
  });
  ProcessOptions o = programEnvironment("");
  o.setEnv["XDG_RUNTIME_DIR"] = dir;
  o.setEnv["WAYLAND_DISPLAY"] = "closing-0";
  o.setEnv["SDL_VIDEODRIVER"] = "wayland";
  const auto started = Clock::now();
  Process p({programPath("tolvane-points")}, o);
  const auto status = p.wait(kEndLimit);
  const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - started).count();
  stop.store(true);
  server.join();
  ::close(listener);
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
  std::cout << "closing socket: " << p.describeStatus() << ", " << ms << " ms\n";
  ASSERT_TRUE(status) << "still running " << kEndLimit.count() << " ms after start";
  EXPECT_EQ(p.exitCode(), std::optional<int>(1)) << p.describeStatus() << "\n" << p.stderrText();
  EXPECT_TRUE(contains(p.stderrText(), "tolvane-points: cannot use the Wayland compositor closing-0: it closed the "
                                       "connection without an answer"))
      << p.stderrText();
}

// A compositor shutting down (SIGTERM) closes its clients one after
// another. When SDL's connection goes first, before the compositor has
// announced its seat, SDL 2.26 crashes in SDL_Init (SIGSEGV in its Wayland
// mouse set-up, with no seat), while the program's own connection, which
// watches the compositor, is still open for a moment (seen in 4 of 119
// shut-downs 2-400 ms after the start). Made certain here: the program
// reaches weston through a socket of the test's, which passes the first
// connection (the program's look at the compositor) on to weston, drops the
// second (SDL's) at once, and closes the first 300 ms later.
TEST(HostileCompositor, ShutDownWhileSdlConnectsItEndsWithStatusOne) {
  WestonServer weston;
  const std::string dir = makeTempDir("tolvane-e2e-runtime");
  const std::string path = dir + "/front-0";
  const int listener = ListenAt(path);
  ASSERT_GE(listener, 0) << "cannot listen at " << path << ": " << std::strerror(errno);
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0};
  Clock::time_point dropped{};
  std::thread front([&] {
    int client = -1, server = -1;
    std::optional<Clock::time_point> closeAt;
    while (!stop.load()) {
      pollfd fds[3] = {{listener, POLLIN, 0}, {client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(fds, 3, 10) < 0) break;
      if ((fds[0].revents & POLLIN) != 0) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c >= 0 && accepted.fetch_add(1) == 0) {
          client = c;
          server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          sockaddr_un to{};
          to.sun_family = AF_UNIX;
          const std::string real = weston.socketPath();
          std::memcpy(to.sun_path, real.c_str(), real.size() + 1);
          if (::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) break;
        } else if (c >= 0) {
          ::close(c);  // SDL's connection, closed first
          dropped = Clock::now();
          closeAt = dropped + Millis(300);
        }
      }
      // Byte for byte both ways (the registry's round trip passes no
      // descriptors).
      for (int i = 1; i <= 2; ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got <= 0 || ::write(i == 1 ? server : client, buffer, static_cast<size_t>(got)) != got) {
          closeAt = Clock::now();
        }
      }
      if (closeAt && Clock::now() >= *closeAt && client >= 0) {
        ::close(client);
        ::close(server);
        client = server = -1;
      }
    }
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  });
  ProcessOptions o = programEnvironment("");
  o.setEnv["XDG_RUNTIME_DIR"] = dir;
  o.setEnv["WAYLAND_DISPLAY"] = "front-0";
  o.setEnv["SDL_VIDEODRIVER"] = "wayland";
  Process p({programPath("tolvane-points")}, o);
  const auto status = p.wait(kStartLimit);
  const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - dropped).count();
  stop.store(true);
  front.join();
  ::close(listener);
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
  const std::string err = p.stderrText();
  std::cout << "shut down while SDL connects: " << p.describeStatus() << ", " << ms
            << " ms after SDL's connection was closed; " << err;
  if (!status) p.killGroup();
  ASSERT_TRUE(status) << "still running" << err;
  ASSERT_EQ(accepted.load(), 2) << "the program did not connect twice\n" << err;
  EXPECT_LE(ms, kEndLimit.count()) << err;
  EXPECT_EQ(p.exitCode(), std::optional<int>(1)) << p.describeStatus() << "\n" << err;
  EXPECT_TRUE(contains(err, "tolvane-points: lost the connection to the display front-0 (the Wayland compositor went away)"))
      << err;
  EXPECT_FALSE(contains(err, "SIGSEGV")) << err;
}

// The compositor killed while the program makes its first window: once it
// is gone (its sockets closed, which under load may be seconds after the
// SIGKILL), the program ends within 2 s with status 1 and says it lost the
// display, whatever step of its start the loss meets.
// However Wayland was chosen: asked for, or after an X display that is not
// there (a stale DISPLAY beside a working compositor, where SDL tries X11
// first).
struct CompositorChoice {
  std::string name;
  std::map<std::string, std::string> setEnv;
};

void PrintTo(const CompositorChoice& c, std::ostream* os) { *os << c.name; }

class HostileCompositorKilled : public ::testing::TestWithParam<CompositorChoice> {};

TEST_P(HostileCompositorKilled, DuringTheStartItEndsWithStatusOne) {
  // Every 2 ms through the connect, then every 10 ms through the first
  // window, its GL set-up and its first frames.
  for (int delay = 4; delay <= 200; delay += delay < 30 ? 2 : 10) {
    SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the start");
    WestonServer weston;
    ProcessOptions o = programEnvironment("");
    weston.addClientEnvironment(o);
    for (const auto& [name, value] : GetParam().setEnv) o.setEnv[name] = value;
    Process p({programPath("tolvane-points")}, o);
    std::this_thread::sleep_for(Millis(delay));
    const auto killed = Clock::now();
    ASSERT_TRUE(weston.killAndWaitGone(Millis(60000))) << "weston still there 60 s after its SIGKILL";
    // Its connections close as its last thread ends, which on a busy
    // machine may be seconds after the SIGKILL: the program's time is
    // counted from then.
    const auto gone = Clock::now();
    const auto status = p.wait(kEndLimit);
    const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - gone).count();
    const std::string err = p.stderrText();
    std::cout << "killed after " << delay << " ms, gone " << std::chrono::duration_cast<Millis>(gone - killed).count()
              << " ms later: " << p.describeStatus() << ", " << ms << " ms after; " << err;
    if (!status) p.killGroup();
    ASSERT_TRUE(status) << "still running " << kEndLimit.count() << " ms after the compositor was killed\n" << err;
    EXPECT_EQ(p.exitCode(), std::optional<int>(1)) << p.describeStatus() << "\n" << err;
    // Which message depends on the step the loss met: before SDL's
    // connection, during it, or after it.
    EXPECT_TRUE(contains(err, "tolvane-points: lost the connection to the display ") ||
                contains(err, "tolvane-points: cannot connect to the display ") ||
                contains(err, "tolvane-points: cannot use the Wayland compositor "))
        << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Points, HostileCompositorKilled,
                         ::testing::Values(CompositorChoice{"askedFor", {{"SDL_VIDEODRIVER", "wayland"}}},
                                           CompositorChoice{"afterAFailedX11", {{"DISPLAY", ":59999"}}}),
                         [](const ::testing::TestParamInfo<CompositorChoice>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// An X server in its reset

// An X server whose last client has just left resets, and closes every
// connection it has accepted but not yet set up; a program connecting then
// has its first connection dropped, and the server takes the next one a
// moment later (seen in 12 of 650 overlapping starts on an Xvfb that
// resets, and in a bare SDL loop alike: the cause is Xlib's one try in
// SDL's XOpenDisplay). Made certain here: the session's Xvfb listens on its
// socket file only, and the test holds the display's name in the abstract
// namespace, where Xlib looks first. It drops the first connection there as
// a resetting server does, and lets the name go before it does, so the next
// try finds the server.
struct ResettingServerFront {
  int fd = -1;
  std::thread thread;
  std::atomic<int> dropped{0};
  explicit ResettingServerFront(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, path.data(), path.size());
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0) {
      ::close(fd);
      throw std::runtime_error("cannot hold the abstract name of " + path + ": " + std::strerror(errno));
    }
    thread = std::thread([this] {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return;
      const int c = ::accept(fd, nullptr, nullptr);
      ::close(fd);  // the server is back before the client hears of the drop
      fd = -1;
      if (c >= 0) {
        ::close(c);
        ++dropped;
      }
    });
  }
  ~ResettingServerFront() {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    thread.join();
    if (fd >= 0) ::close(fd);
  }
};

TEST(HostileServerReset, AConnectionDroppedByTheResetIsMadeAgain) {
  Session s(pointsVariant(), Server::Xvfb, {"-nolisten", "local"});
  const int number = std::atoi(s.display().c_str() + 1);
  ResettingServerFront front(number);
  // As in a shell without XDG_RUNTIME_DIR, where only X11 is tried.
  Launch launch;
  launch.unsetEnv = {"XDG_RUNTIME_DIR"};
  s.start(launch);
  const auto main = s.waitMainWindowMapped();
  EXPECT_EQ(front.dropped.load(), 1) << "the program's first connection did not meet the reset";
  ASSERT_TRUE(main) << "no main window after the reset" << s.report();
  ASSERT_TRUE(s.x().waitForTitle(*main, [](const std::string& t) { return isRateCaption(t, '.'); }, kReportLimit))
      << s.report();
  const auto asked = Clock::now();
  s.program().terminate();
  ASSERT_TRUE(endsWithin(s, 0, asked, "after a dropped first connection"));
  EXPECT_FALSE(contains(stderrOf(s), "cannot connect")) << stderrOf(s);
}

// ---------------------------------------------------------------------------
// Wording and noise

// A display number nobody serves (bound for a moment in the abstract
// namespace, where Xlib looks first, and let go).
std::string unusedDisplay() {
  SilentXServer taken;
  return taken.display;
}

TEST(HostileWording, AFailedConnectionSaysOnlyThat) {
  Session s(pointsVariant());
  const std::string display = unusedDisplay();
  Launch launch = Launch::withEnv({{"DISPLAY", display}});
  launch.unsetEnv = {"XDG_RUNTIME_DIR"};
  launch.answerPriorityBox = false;
  const auto started = Clock::now();
  s.start(launch);
  ASSERT_TRUE(endsWithin(s, 1, started, "no server"));
  const std::string err = stderrOf(s);
  EXPECT_EQ(err.rfind(s.variant().program + ": cannot connect to the display " + display, 0), 0u) << err;
  EXPECT_EQ(countOf(err, "\n"), 1u) << "one line only:\n" << err;
  EXPECT_FALSE(contains(err, "XDG_RUNTIME_DIR")) << err;
}

// xkill: the server closes the program's connection and is still there.
TEST(HostileWording, KilledByTheServerItSaysTheServerClosedTheConnection) {
  Session s(pointsVariant());
  s.start();
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  auto* display = static_cast<Display*>(s.x().raw());
  XKillClient(display, *main);
  XSync(display, False);
  const auto killed = Clock::now();
  ASSERT_TRUE(endsWithin(s, 1, killed, "xkill"));
  const std::string err = stderrOf(s);
  EXPECT_TRUE(contains(err, s.variant().program + ": lost the connection to the display " + s.display() +
                                " (the X server closed the connection)"))
      << err;
  EXPECT_FALSE(contains(err, "went away")) << err;
}

// The box titled with the program's name shows a UTF-8 file name as it is.
TEST(HostileWording, ACyrillicProgramNameTitlesItsBox) {
  Session s(pointsVariant());
  const std::string dir = makeTempDirOthersCanReach("tolvane-e2e-name");
  ::chmod(dir.c_str(), 0755);
  const std::string name = "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82-points";  // "тест-points"
  const std::string copy = dir + "/" + name;
  {
    std::ifstream in(programPath("tolvane-points"), std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  ::chmod(copy.c_str(), 0755);
  const char* before = std::getenv("TOLVANE_POINTS_BIN");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("TOLVANE_POINTS_BIN", copy.c_str(), 1);
  s.start(Launch::withEnv(kNoOpenGl));
  if (before != nullptr) {
    ::setenv("TOLVANE_POINTS_BIN", saved.c_str(), 1);
  } else {
    ::unsetenv("TOLVANE_POINTS_BIN");
  }
  const auto box = s.waitMessageBox(name);
  EXPECT_TRUE(box) << "no box titled " << name << s.report();
  s.program().terminate();
  EXPECT_TRUE(s.endsWithStatus(0, kEndLimit));
  ::unlink(copy.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace tolvane::e2e
