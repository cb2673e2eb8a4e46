// Every signal whose default would end the program, the program's line
// when stderr cannot take it, and threads faulting at once: each ending
// is named in one line (or is the end on request), with the status the
// README gives, within 2 s, and never blocks.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

constexpr Millis kEndLimit(2000);

// Ends within kEndLimit of `since`; prints how it ended.
bool endedWithin(Session& s, Clock::time_point since, const std::string& what) {
  const bool ended = s.program().wait(kEndLimit).has_value();
  const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - since).count();
  std::cout << what << ": " << s.program().describeStatus() << ", " << ms << " ms; " << s.program().stderrText();
  return ended;
}

// ---------------------------------------------------------------------------
// Each signal sent by another process while the program draws

enum class Ending {
  Requested,  // the end on request: status 0, no line
  Core,       // the signal's own default, with its core: killed by it
  Named,      // one line naming it and the sender, status 1
};

struct SignalCase {
  std::string name;  // as the line names it
  int signal;
  Ending ending;
  bool fault;  // one the process could make itself (a sanitizer's to report)
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

std::vector<SignalCase> signalCases() {
  std::vector<SignalCase> cases = {
      {"SIGHUP", SIGHUP, Ending::Requested, false},   {"SIGINT", SIGINT, Ending::Requested, false},
      {"SIGTERM", SIGTERM, Ending::Requested, false}, {"SIGQUIT", SIGQUIT, Ending::Core, false},
      {"SIGUSR1", SIGUSR1, Ending::Named, false},     {"SIGUSR2", SIGUSR2, Ending::Named, false},
      {"SIGVTALRM", SIGVTALRM, Ending::Named, false}, {"SIGPROF", SIGPROF, Ending::Named, false},
      {"SIGSTKFLT", SIGSTKFLT, Ending::Named, false}, {"SIGPWR", SIGPWR, Ending::Named, false},
      {"SIGIO", SIGIO, Ending::Named, false},         {"SIGXCPU", SIGXCPU, Ending::Named, false},
      {"SIGXFSZ", SIGXFSZ, Ending::Named, false},     {"SIGTRAP", SIGTRAP, Ending::Named, false},
      {"SIGSYS", SIGSYS, Ending::Named, false},       {"SIGSEGV", SIGSEGV, Ending::Named, true},
      {"SIGBUS", SIGBUS, Ending::Named, true},        {"SIGILL", SIGILL, Ending::Named, true},
      {"SIGFPE", SIGFPE, Ending::Named, true},        {"SIGABRT", SIGABRT, Ending::Named, true},
  };
  for (int plus : {0, 1, 5}) cases.push_back({"SIGRTMIN+" + std::to_string(plus), SIGRTMIN + plus, Ending::Named, false});
  cases.push_back({"SIGRTMIN+" + std::to_string(SIGRTMAX - SIGRTMIN), SIGRTMAX, Ending::Named, false});
  return cases;
}

class SignalsEnd : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalsEnd, EachIsNamedOrIsTheEndOnRequest) {
  const SignalCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.fault) GTEST_SKIP() << "sanitized build: the sanitizer reports " << c.name << " itself";
#endif
  Session s(pointsVariant());
  s.start();
  ASSERT_TRUE(s.waitMainWindowMapped()) << s.report();
  Process& p = s.program();
  const auto sent = Clock::now();
  p.signal(c.signal);
  ASSERT_TRUE(endedWithin(s, sent, c.name)) << s.report();
  const std::string err = p.stderrText();
  const std::string prefix = s.variant().program + ": ";
  switch (c.ending) {
    case Ending::Requested:
      EXPECT_EQ(p.exitCode(), std::optional<int>(0)) << p.describeStatus() << "\n" << err;
      // No line, or the deadline's, where the main thread took longer than
      // its second to close (a sanitized build on a busy machine): the
      // deadline ends the program only after a request.
      EXPECT_TRUE(err.empty() || err == prefix + "still running 1000 ms after the request to end; ending now\n")
          << "a line for the end on request:\n" << err;
      break;
    case Ending::Core:
      EXPECT_EQ(p.termSignal(), std::optional<int>(c.signal)) << p.describeStatus() << "\n" << err;
      break;
    case Ending::Named: {
      // Status 1, hence no core file.
      EXPECT_EQ(p.exitCode(), std::optional<int>(1)) << p.describeStatus() << "\n" << err;
      const std::string line = prefix + c.name + " sent by process " + std::to_string(::getpid()) + " (user " +
                               std::to_string(::getuid()) + "); ending with status 1\n";
      EXPECT_TRUE(contains(err, line)) << "no line \"" << line << "\" in:\n" << err;
      EXPECT_EQ(countOf(err, prefix), 1u) << err;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Points, SignalsEnd, ::testing::ValuesIn(signalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (ch == '+') ch = '_';
                           }
                           return name;
                         });

// The kernel's own SIGXCPU: a soft limit of CPU time under the hard one
// (ulimit -S -t 1), which the drawing program reaches within a second or
// so of CPU time.
TEST(SignalsLimits, TheCpuTimeLimitIsNamed) {
  Session s(pointsVariant());
  Launch launch;
  launch.shellBefore = "ulimit -S -t 1";
  s.start(launch);
  Process& p = s.program();
  ASSERT_TRUE(p.wait(kStartLimit)) << "still running with a CPU time limit of 1 s" << s.report();
  const std::string err = p.stderrText();
  std::cout << "ulimit -S -t 1: " << p.describeStatus() << "; " << err;
  EXPECT_EQ(p.exitCode(), std::optional<int>(1)) << p.describeStatus() << "\n" << err;
  EXPECT_TRUE(contains(err, s.variant().program +
                                ": SIGXCPU: the limit of CPU time was reached (ulimit -t); ending with status 1\n"))
      << err;
  EXPECT_EQ(countOf(err, s.variant().program + ": "), 1u) << err;
}

// ---------------------------------------------------------------------------
// Two threads faulting at once

// The GL driver's rendering threads ("llvmpipe-N") of `pid`.
std::vector<pid_t> driverThreads(pid_t pid) {
  std::vector<pid_t> threads;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return threads;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(dir + "/" + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("llvmpipe-", 0) == 0) threads.push_back(static_cast<pid_t>(std::atol(e->d_name)));
  }
  ::closedir(d);
  return threads;
}

// SIGSEGV to two of the GL driver's threads, one right after the other: the
// second comes while the first one's line is being written. Several runs,
// as the second may also come after the end.
TEST(SignalsTwoThreads, FaultingAtOnceGiveOneLineAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "sanitized build: the sanitizer reports SIGSEGV itself";
#endif
  Session s(pointsVariant());
  int runs = 0;
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    s.start();
    const auto main = s.waitMainWindowMapped();
    ASSERT_TRUE(main) << s.report();
    Process& p = s.program();
    std::vector<pid_t> threads;
    waitUntil([&] { return (threads = driverThreads(p.pid())).size() >= 2 || !p.running(); }, kStartLimit, Millis(10));
    if (threads.size() < 2) GTEST_SKIP() << "the GL driver started fewer than two threads here (one CPU?)";
    const auto sent = Clock::now();
    ::syscall(SYS_tgkill, p.pid(), threads[0], SIGSEGV);
    ::syscall(SYS_tgkill, p.pid(), threads[1], SIGSEGV);
    ASSERT_TRUE(endedWithin(s, sent, "two threads")) << s.report();
    const std::string err = p.stderrText();
    EXPECT_EQ(p.exitCode(), std::optional<int>(1)) << p.describeStatus() << "\n" << err;
    EXPECT_EQ(countOf(err, s.variant().program + ": SIGSEGV sent by process "), 1u) << err;
    ++runs;
  }
  EXPECT_EQ(runs, 6);
}

// Another client makes the window far larger than the GL driver can draw
// into (32767 x 32767, the most X allows): the program either draws on or
// ends with one line naming why and status 1, never unnamed.
TEST(SignalsTwoThreads, AHugeWindowEndsNamedOrItDrawsOn) {
#if defined(__SANITIZE_ADDRESS__)
  // There the sanitizer reports what it is: the GL driver's XPutImage reads
  // past its image buffer (heap-buffer-overflow in xcb_writev).
  GTEST_SKIP() << "sanitized build: the sanitizer reports the GL driver's overflow itself";
#endif
  for (const int size : {32767, 40000}) {
    SCOPED_TRACE("resized to " + std::to_string(size));
    Session s(pointsVariant());
    s.start();
    const auto main = s.waitMainWindowMapped();
    ASSERT_TRUE(main) << s.report();
    ASSERT_TRUE(s.x().waitForTitle(*main, [](const std::string& t) { return isRateCaption(t, '.'); }, kReportLimit))
        << s.report();
    auto* display = static_cast<Display*>(s.x().raw());
    // X sizes are 16 bits: 40000 is what a client asking for it gets sent.
    XResizeWindow(display, *main, static_cast<unsigned>(size), static_cast<unsigned>(size));
    XSync(display, False);
    Process& p = s.program();
    // Two more frame-rate reports, or the end.
    const std::string before = s.x().title(*main);
    int reports = 0;
    std::string last = before;
    waitUntil(
        [&] {
          if (!p.running()) return true;
          const std::string now = s.x().title(*main);
          if (now != last && isRateCaption(now, '.')) {
            ++reports;
            last = now;
          }
          return reports >= 2;
        },
        Millis(3 * kReportLimit.count()), Millis(50));
    const std::string err = p.stderrText();
    std::cout << "resized to " << size << ": " << p.describeStatus() << ", " << reports << " reports; " << err;
    if (p.running()) {
      EXPECT_GE(reports, 2) << "neither drew on nor ended" << s.report();
      p.terminate();
      EXPECT_TRUE(s.endsWithStatus(0, kEndLimit));
      continue;
    }
    EXPECT_EQ(p.exitCode(), std::optional<int>(1)) << p.describeStatus() << "\n" << err;
    // The last line is the program's, the only one that ends it (a
    // library's failed assertion, which the C library starts with the
    // program's name, is the library's own; an X error the server sent
    // before is reported and the program goes on), and names a place that
    // is one.
    std::vector<std::string> own;
    for (std::size_t at = 0; at < err.size();) {
      const std::size_t eol = err.find('\n', at);
      const std::string line = err.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
      if (line.rfind(s.variant().program + ": ", 0) == 0 && !contains(line, "Assertion `") &&
          line.rfind(s.variant().program + ": X error: ", 0) != 0)
        own.push_back(line);
      at = eol == std::string::npos ? err.size() : eol + 1;
    }
    ASSERT_EQ(own.size(), 1u) << err;
    EXPECT_EQ(err.size() >= own[0].size() + 1 ? err.substr(err.size() - own[0].size() - 1) : "", own[0] + "\n") << err;
    const std::size_t in = own[0].find(" in ");
    if (in != std::string::npos && own[0].find(": SIG") != std::string::npos) {
      const std::string place = own[0].substr(in + 4);
      EXPECT_TRUE(place.rfind("/", 0) == 0 || place.rfind("generated code", 0) == 0 ||
                  place.rfind("an anonymous mapping", 0) == 0 || place.rfind("[", 0) == 0)
          << "no place of code: " << own[0];
    }
  }
}

// ---------------------------------------------------------------------------
// A stack of 12 KB

// With ulimit -s 12 the dynamic loader itself may run out of stack while
// it maps the program's libraries, before any code of the program runs
// (measured: 6 runs of 10), and nothing can name that. Every run that gets
// as far as the program's first code (the loader's own log, LD_DEBUG=files,
// says "calling preinit") ends named, or draws.
TEST(SignalsSmallStack, EveryRunPastTheLoaderEndsNamed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "sanitized build: the sanitizer reports crashes itself";
#endif
  Session s(pointsVariant());
  int inTheLoader = 0, named = 0, drew = 0;
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Launch launch = Launch::withEnv({{"LD_DEBUG", "files"}});
    launch.shellBefore = "ulimit -s 12";
    s.start(launch);
    Process& p = s.program();
    std::optional<WindowInfo> main;
    waitUntil([&] { return !p.running() || ((main = s.mainWindow(false)) && isRateCaption(s.x().title(main->id), '.')); },
              kStartLimit, Millis(20));
    const std::string log = p.stderrText();
    // The program's own lines, without the loader's ("   1234:\t...").
    std::string err;
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t eol = log.find('\n', at);
      const std::string line = log.substr(at, eol == std::string::npos ? std::string::npos : eol - at + 1);
      if (line.rfind(s.variant().program + ": ", 0) == 0) err += line;
      at = eol == std::string::npos ? log.size() : eol + 1;
    }
    const bool pastTheLoader = contains(log, "calling preinit");
    std::cout << "ulimit -s 12, run " << run << ": " << p.describeStatus() << (pastTheLoader ? "" : ", in the loader")
              << "; " << (err.empty() ? "\n" : err);
    if (p.running()) {
      ASSERT_TRUE(main) << "neither ended nor drew" << s.report();
      ++drew;
      p.terminate();
      EXPECT_TRUE(s.endsWithStatus(0, kEndLimit));
      continue;
    }
    if (!pastTheLoader) {
      EXPECT_EQ(p.termSignal(), std::optional<int>(SIGSEGV)) << p.describeStatus();
      ++inTheLoader;
      continue;
    }
    EXPECT_EQ(p.exitCode(), std::optional<int>(1)) << p.describeStatus() << "\n" << err;
    EXPECT_EQ(countOf(err, s.variant().program + ": "), 1u) << err;
    ++named;
  }
  std::cout << inTheLoader << " runs ran out of stack in the loader, " << named << " ended named, " << drew << " drew\n";
}

// ---------------------------------------------------------------------------
// stderr a full pipe nobody reads

// A FIFO whose reading end the test holds and never reads, filled up: the
// program's stderr, on which nothing more can be written.
struct FullPipe {
  std::string dir, path;
  int reader = -1, filler = -1;
  std::size_t filled = 0;
  FullPipe() {
    dir = makeTempDir("tolvane-e2e-fullpipe");
    ::chmod(dir.c_str(), 0755);
    path = dir + "/stderr";
    if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
    ::chmod(path.c_str(), 0666);
    reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0 || filler < 0) throw std::runtime_error("cannot open the FIFO");
    const std::string block(4096, 'x');
    ssize_t wrote;
    while ((wrote = ::write(filler, block.data(), block.size())) > 0) filled += static_cast<std::size_t>(wrote);
    const std::string one(1, 'x');
    while ((wrote = ::write(filler, one.data(), 1)) > 0) filled += 1;
  }
  ~FullPipe() {
    ::close(filler);
    ::close(reader);
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
  }
  // What is in it besides the filling.
  std::string rest() {
    std::string text;
    char chunk[65536];
    ssize_t got;
    while ((got = ::read(reader, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    return text.size() > filled ? text.substr(filled) : std::string();
  }
};

enum class Blocked { SigtermUnderAServerGrab, XServerKilled, Sigterm };

struct BlockedCase {
  std::string name;
  Blocked what;
  int status;
};

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }

const BlockedCase kBlocked[] = {
    // The deadline's own line ("still running…") cannot be written.
    {"sigtermUnderAServerGrab", Blocked::SigtermUnderAServerGrab, 0},
    // The lost display's line cannot be written.
    {"xServerKilled", Blocked::XServerKilled, 1},
    {"sigterm", Blocked::Sigterm, 0},
};

class SignalsFullPipe : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(SignalsFullPipe, TheEndingGoesOnWithItsStatus) {
  const BlockedCase& c = GetParam();
  FullPipe pipe;
  Session s(pointsVariant(), Server::Xvfb);
  Launch launch;
  launch.shellBefore = "exec 2>" + pipe.path;
  s.start(launch);
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  Clock::time_point since;
  switch (c.what) {
    case Blocked::SigtermUnderAServerGrab:
      XGrabServer(static_cast<Display*>(s.x().raw()));
      s.x().sync();
      since = Clock::now();
      s.program().terminate();
      break;
    case Blocked::XServerKilled:
      since = Clock::now();
      s.killDisplay();
      break;
    case Blocked::Sigterm:
      since = Clock::now();
      s.program().terminate();
      break;
  }
  const bool ended = endedWithin(s, since, c.name);
  if (c.what == Blocked::SigtermUnderAServerGrab) XUngrabServer(static_cast<Display*>(s.x().raw()));
  ASSERT_TRUE(ended) << "blocked on its full stderr" << s.report();
  EXPECT_EQ(s.program().exitCode(), std::optional<int>(c.status)) << s.program().describeStatus();
  // Nothing got through: the pipe is as full as the test left it.
  EXPECT_EQ(pipe.rest(), "");
}

INSTANTIATE_TEST_SUITE_P(Points, SignalsFullPipe, ::testing::ValuesIn(kBlocked),
                         [](const ::testing::TestParamInfo<BlockedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane::e2e
