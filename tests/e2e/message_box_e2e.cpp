// The failures the program tells the user about in a message box and then
// lives with: a priority it may not raise, and no OpenGL context. And what
// happens when the program is asked to end while such a box is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program_session.h"
#include "tests/support/needs.h"

namespace tolvane::e2e {
namespace {

// libGL loads, but Mesa has no such driver: making a context fails with an
// X error inside the window system's GL set-up.
const std::map<std::string, std::string> kNoGlDriver{{"GALLIUM_DRIVER", "no-such-driver"}};

// An ordinary user, with no RealtimeKit to ask: the priority box, left for
// the test to answer.
Launch refusedPriority(const std::string& locale) {
  Launch l = asOrdinaryUser();
  l.setEnv["LC_ALL"] = locale;
  l.answerPriorityBox = false;
  return l;
}

// ---------------------------------------------------------------------------

class PriorityRefused : public ::testing::TestWithParam<std::tuple<Variant, std::string>> {};

// An ordinary user may not raise the priority: a box says so before the
// main window is shown, and after OK the program starts as usual.
TEST_P(PriorityRefused, WarnsBeforeTheWindowThenStartsNormally) {
  const auto& [variant, locale] = GetParam();
  // An unknown locale is one of the cases; only the German one must exist.
  if (locale == "de_DE.UTF-8" && !localeInstalled(locale.c_str())) {
    TOLVANE_SKIP_UNLESS_CI(locale << " is not generated (root generates it: bash tools/german-locale.sh)");
  }
  Session s(variant);
  s.start(refusedPriority(locale));
  const auto main = expectRefusedPriorityThenStart(s);
  ASSERT_TRUE(main);
  EXPECT_EQ(uidOf(s.program().pid()), runsAsRoot() ? kNobody : ::geteuid());
  s.x().closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, PriorityRefused,
    ::testing::Combine(::testing::ValuesIn(oneVariant()),
                       ::testing::Values(std::string("C"), std::string("C.UTF-8"), std::string("de_DE.UTF-8"),
                                          std::string("xx_YY.UTF-8"))),
    [](const ::testing::TestParamInfo<PriorityRefused::ParamType>& info) {
      std::string l = std::get<1>(info.param);
      for (char& c : l)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return std::get<0>(info.param).name + "_" + l;
    });

// ---------------------------------------------------------------------------

enum class NoGl { NoLibrary, NoDriver };
using NoGlParam = std::tuple<Variant, NoGl>;
class NoOpenGl : public ::testing::TestWithParam<NoGlParam> {};

// Without a context: one box, ":-)~ hrc == NULL" (making the null context
// current succeeds, so no second box), then a black window whose caption
// still reports the frame rate.
TEST_P(NoOpenGl, SaysSoOnceThenRunsBlackWithTheFrameRateCaption) {
  const Variant& v = std::get<0>(GetParam());
  Session s(v);
  XDisplay& x = s.x();
  s.start(Launch::withEnv(std::get<1>(GetParam()) == NoGl::NoLibrary ? kNoOpenGl : kNoGlDriver));
  // ShowMessage's box is titled with the application's title, the
  // program's name.
  const auto box = s.waitMessageBox(v.program);
  ASSERT_TRUE(box) << "no message box" << s.report();
  EXPECT_TRUE(s.ownWindows(false).empty()) << "a window is mapped while the box is up" << s.report();
  // The box is drawn a moment after it is mapped.
  const Image shot = x.waitForImage(*box, [](const Image& i) { return bool(showsText(i)); }, kQuickLimit);
  EXPECT_TRUE(showsText(shot)) << s.save(shot, "box");
  s.save(shot, "box");

  // Without a driver the window has its GL visual and only the context
  // fails: SDL's reason for it is on stderr. Without the library there is
  // no GL window at all, and the reason for that is.
  const std::string err = s.program().stderrText();
  const std::string reason = std::get<1>(GetParam()) == NoGl::NoDriver ? ": cannot make a GL context: "
                                                                        : ": no OpenGL window could be made: ";
  EXPECT_NE(err.find(v.program + reason), std::string::npos) << "stderr:\n" << err;
  x.pressReturn(*box);
  // A second box ("Could not MakeCurrent") would block the start-up again;
  // watch for one until the main window is up.
  std::set<WindowId> boxes;
  std::optional<WindowId> main;
  waitUntil(
      [&] {
        for (WindowId b : s.messageBoxes(v.program))
          if (b != *box) boxes.insert(b);
        if (auto w = s.mainWindow(false)) main = w->id;
        return main.has_value() || !s.program().running();
      },
      kStartLimit, Millis(10));
  EXPECT_TRUE(boxes.empty()) << boxes.size() << " more message box(es)" << s.report();
  ASSERT_TRUE(main) << "no main window after the box" << s.report();
  EXPECT_TRUE(s.hasClientArea(*main, kMainClient));

  // Nothing is ever drawn: black in every look until the caption reports.
  int looks = 0, lit = 0;
  Image last;
  const bool reported = waitUntil(
      [&] {
        last = x.capture(*main);
        ++looks;
        if (last.countBrighter(0) > 0) ++lit;
        return isRateCaption(x.title(*main), '.');
      },
      kReportLimit, Millis(200));
  const std::string path = s.save(last, "window");
  EXPECT_TRUE(reported) << "caption \"" << x.title(*main) << "\"" << s.report();
  EXPECT_EQ(lit, 0) << lit << " of " << looks << " looks at the window found it not black: " << path;
  EXPECT_TRUE(s.messageBoxes(v.program).empty()) << s.report();

  x.closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, NoOpenGl,
                         ::testing::Combine(::testing::ValuesIn(oneVariant()),
                                            ::testing::Values(NoGl::NoLibrary, NoGl::NoDriver)),
                         [](const ::testing::TestParamInfo<NoGlParam>& info) {
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) == NoGl::NoLibrary ? "_NoLibrary" : "_NoDriver");
                         });

// ---------------------------------------------------------------------------

enum class BoxKind { Priority, NoContext };

void PrintTo(BoxKind k, std::ostream* os) { *os << (k == BoxKind::Priority ? "priorityBox" : "contextBox"); }

// Starts the program so that it shows `kind` of box; returns the box's title.
std::string startWithBox(Session& s, BoxKind kind) {
  if (kind == BoxKind::Priority) {
    s.start(refusedPriority("C"));
    return kPriorityBoxTitle;
  }
  s.start(Launch::withEnv(kNoOpenGl));
  return s.variant().program;
}

class SigtermDuringBox : public ::testing::TestWithParam<std::tuple<Variant, BoxKind>> {};

// Nobody may be at the screen to answer a box (a headless run, a session
// that is closing), so a SIGTERM does not wait for one: the box goes away
// and the program ends as for a close, at once.
TEST_P(SigtermDuringBox, TakesTheBoxAwayAndEndsWithStatusZero) {
  const auto& [v, kind] = GetParam();
  Session s(v);
  const std::string title = startWithBox(s, kind);
  ASSERT_TRUE(s.waitMessageBox(title)) << s.report();

  const auto asked = Clock::now();
  s.program().terminate();
  EXPECT_TRUE(s.endsOnRequest(kPromptEnd));
  std::cout << v.program << ": " << s.program().describeStatus() << ", "
            << std::chrono::duration_cast<Millis>(Clock::now() - asked).count() << " ms after SIGTERM\n";
  EXPECT_TRUE(waitUntil([&] { return s.messageBoxes(title).empty(); }, kQuickLimit))
      << "a box is left behind" << s.report();
  // Under a window manager (Xwayland's), its frame of the program's window
  // goes a moment after the window.
  EXPECT_TRUE(waitUntil([&] { return s.x().findWindows([](const WindowInfo&) { return true; }).empty(); },
                        s.server() == Server::Xvfb ? Millis(0) : kQuickLimit))
      << "a window is left behind" << s.report();
}

INSTANTIATE_TEST_SUITE_P(Programs, SigtermDuringBox,
                         ::testing::Combine(::testing::ValuesIn(oneVariant()),
                                            ::testing::Values(BoxKind::Priority, BoxKind::NoContext)),
                         [](const ::testing::TestParamInfo<SigtermDuringBox::ParamType>& info) {
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) == BoxKind::Priority ? "_priorityBox" : "_contextBox");
                         });

// The process ends only once each of its threads has run once more to take
// the kill of the group exit, so a thread at a lowered priority (nice 19,
// SCHED_BATCH, SCHED_IDLE) holds the end on a saturated machine: Mesa's
// shader-cache writer ("NAME:disk$0") puts itself there as it starts, and
// while it wrote a new cache a SIGTERM took up to 6.4 s to end the program.
// The program keeps its threads at its own level (platform/process/
// standing.h), the cache on. Each run starts with a cache folder of its own
// (readable for the ordinary user too), empty, so the writer exists and has
// work.
std::string freshCacheFolder() {
  const std::string dir = makeTempDir("tolvane-cache");
  ::chmod(dir.c_str(), 0777);
  return dir;
}

Launch withFreshCache(bool ordinaryUser, const std::string& cache) {
  Launch l = ordinaryUser ? asOrdinaryUser() : Launch{};
  l.setEnv["XDG_CACHE_HOME"] = cache;
  return l;
}

bool isCacheWriter(const ThreadNice& t) { return t.name.find("disk$") != std::string::npos; }

class EndOnABusyMachine : public ::testing::TestWithParam<bool> {};

TEST_P(EndOnABusyMachine, NoThreadRunsBelowTheProgramsPriority) {
  const std::string cache = freshCacheFolder();
  Session s(meshVariant());
  s.start(withFreshCache(GetParam(), cache));
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  // The driver's threads are up once frames are drawn: by the first report.
  ASSERT_TRUE(waitUntil([&] { return isRateCaption(s.x().title(*main), '.'); }, kReportLimit))
      << "no frame-rate report" << s.report();
  const pid_t pid = s.program().pid();
  const auto own = niceOf(pid);
  ASSERT_TRUE(own);
  const auto threads = threadNices(pid);
  EXPECT_TRUE(std::any_of(threads.begin(), threads.end(), isCacheWriter))
      << "no shader-cache writer: the cache is off" << describeThreads(threads);
  for (const auto& t : threads) {
    const int policy = ::sched_getscheduler(static_cast<pid_t>(std::stol(t.tid)));
    EXPECT_EQ(policy, SCHED_OTHER) << "thread " << t.tid << " " << t.name << describeThreads(threads);
    EXPECT_EQ(t.nice, own) << "thread " << t.tid << " " << t.name << describeThreads(threads);
  }
  s.program().terminate();
  EXPECT_TRUE(s.endsOnRequest(kPromptEnd));
  std::filesystem::remove_all(cache);
}

// A machine at four times as many runnable threads as CPUs, as long as
// this lives: busy threads make up what the machine's own load (the
// one-minute average, which other work on a shared machine already makes)
// leaves to that mark; none where it is there already.
class BusyMachine {
 public:
  BusyMachine() {
    const int cpus = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    const int n = std::max(0, 4 * cpus - static_cast<int>(load + 0.5));
    std::cout << "load average " << load << " on " << cpus << " CPUs: " << n << " busy threads added\n";
    for (int i = 0; i < n; ++i)
      spinners_.emplace_back([this] {
        volatile unsigned long sink = 0;
        while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
      });
  }
  ~BusyMachine() {
    stop_ = true;
    for (auto& t : spinners_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

// The case itself: at four times as many busy threads as CPUs, a SIGTERM
// that comes as the cache writer starts, with a whole new cache to write,
// ends the program with status 0 within kPromptEnd, 20 runs of 20. At that
// moment the GL start-up is still under way, and at this load it may not
// reach the message loop before the deadline, which then ends the program
// (its line, "still running ... ending now", tells which end it was; both
// count): what this holds is that no thread of the program keeps the
// process there after either end. A writer at nice 19 did, for seconds.
TEST_P(EndOnABusyMachine, SigtermAsTheShaderCacheIsWrittenEndsWithinTheDeadline) {
  BusyMachine busy;
  constexpr int kRuns = 20;
  int ended = 0, byDeadline = 0;
  for (int run = 1; run <= kRuns; ++run) {
    const std::string cache = freshCacheFolder();
    Session s(meshVariant());
    s.start(withFreshCache(GetParam(), cache));
    const pid_t pid = s.program().pid();
    ASSERT_TRUE(waitUntil([&] {
      const auto threads = threadNices(pid);
      return std::any_of(threads.begin(), threads.end(), isCacheWriter);
    }, kStartLimit, Millis(1)))
        << "run " << run << ": no shader-cache writer" << s.report();
    const auto asked = Clock::now();
    s.program().terminate();
    const bool inTime = s.endsWithStatus(0, kPromptEnd);
    const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - asked).count();
    const bool deadline = s.program().stderrText().find("still running") != std::string::npos;
    EXPECT_TRUE(inTime) << "run " << run << ": " << s.program().describeStatus() << " " << ms
                        << " ms after SIGTERM" << s.report();
    ended += inTime ? 1 : 0;
    byDeadline += deadline ? 1 : 0;
    std::cout << "run " << run << ": " << s.program().describeStatus() << ", " << ms << " ms after SIGTERM"
              << (deadline ? ", by the deadline" : "") << "\n";
    std::filesystem::remove_all(cache);
  }
  std::cout << ended << " of " << kRuns << " runs ended with status 0 within " << kPromptEnd.count() << " ms ("
            << byDeadline << " by the deadline)\n";
}

INSTANTIATE_TEST_SUITE_P(Programs, EndOnABusyMachine, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ordinaryUser" : "ownUser");
                         });

// Where the shader cache can be kept and where it cannot, for an ordinary
// user: the program draws, says nothing on stderr (the driver would say
// "Failed to create ... for shader cache" where its folder cannot be made),
// and ends with status 0; the cache is kept where it can be.
struct CacheCase {
  const char* name;
  // The environment, with FOLDER standing for a fresh folder of the test's
  // own, READONLY for one the user may not write in, "-" for unset.
  const char* xdgCacheHome;
  const char* home;
  bool kept;  // a cache is written into FOLDER
};

void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

class ShaderCacheFolder : public ::testing::TestWithParam<CacheCase> {};

TEST_P(ShaderCacheFolder, DrawsQuietlyAndKeepsTheCacheWhereItCan) {
  const CacheCase& c = GetParam();
  const std::string folder = freshCacheFolder();
  const std::string readOnly = makeTempDir("tolvane-read-only");
  ::chmod(readOnly.c_str(), 0555);
  const auto value = [&](const char* v) -> std::string {
    const std::string text = v;
    if (text == "FOLDER") return folder;
    if (text == "READONLY") return readOnly;
    if (text == "READONLY/cache") return readOnly + "/cache";
    return text;
  };
  Launch l = asOrdinaryUser();
  for (const auto& [name, v] : {std::pair<std::string, const char*>{"XDG_CACHE_HOME", c.xdgCacheHome},
                                {"HOME", c.home}}) {
    if (std::string(v) == "-") l.unsetEnv.push_back(name);
    else l.setEnv[name] = value(v);
  }
  Session s(meshVariant());
  s.start(l);
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  ASSERT_TRUE(waitUntil([&] { return isRateCaption(s.x().title(*main), '.'); }, kReportLimit))
      << "no frame-rate report" << s.report();
  EXPECT_GT(s.waitForDrawn(*main).countBrighter(128), 200) << s.report();
  s.x().closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0)) << s.report();
  EXPECT_EQ(s.program().stderrText(), "") << s.report();
  const bool written = std::filesystem::exists(folder + "/mesa_shader_cache/index");
  EXPECT_EQ(written, c.kept) << folder;
  std::filesystem::remove_all(folder);
  ::chmod(readOnly.c_str(), 0700);
  std::filesystem::remove_all(readOnly);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ShaderCacheFolder,
    ::testing::Values(CacheCase{"aFolderOfItsOwn", "FOLDER", "READONLY", true},
                      CacheCase{"aReadOnlyCacheHome", "READONLY", "FOLDER", false},
                      CacheCase{"aMissingCacheHome", "READONLY/cache", "FOLDER", false},
                      CacheCase{"aMissingHomeAndNoCacheHome", "-", "/nonexistent", false},
                      CacheCase{"aReadOnlyHomeAndNoCacheHome", "-", "READONLY", false}),
    [](const ::testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

class CloseButtonDuringBox : public ::testing::TestWithParam<Variant> {};

// The context box comes while the main window exists, still unmapped. A
// close of that window waits for the box, which is modal, and then ends
// the program cleanly.
TEST_P(CloseButtonDuringBox, EndsWithStatusZeroOnceTheBoxIsDismissed) {
  Session s(GetParam());
  XDisplay& x = s.x();
  const std::string title = startWithBox(s, BoxKind::NoContext);
  const auto box = s.waitMessageBox(title);
  ASSERT_TRUE(box) << s.report();
  const auto main = s.mainWindow(true);
  ASSERT_TRUE(main) << "no main window behind the box" << s.report();
  EXPECT_FALSE(main->mapped);
  x.closeLikeUser(main->id);

  x.sync();
  EXPECT_FALSE(waitUntil([&] { return !x.isMapped(*box) || !s.program().running(); }, Millis(300)))
      << "the box or the program went away before OK" << s.report();

  x.pressReturn(*box);
  EXPECT_TRUE(s.endsWithStatus(0));
  EXPECT_TRUE(s.messageBoxes(title).empty()) << "a box is left behind" << s.report();
}

INSTANTIATE_TEST_SUITE_P(Programs, CloseButtonDuringBox, ::testing::ValuesIn(oneVariant()), variantName);

}  // namespace
}  // namespace tolvane::e2e
