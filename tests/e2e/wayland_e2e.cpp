// Both programs on a Wayland compositor, natively: a private headless
// weston with the kiosk shell, whose one 640x480 output the window fills.
// Titles are read from weston's protocol stream, pictures from its
// screenshooter, and the compositor's own requests (close, a new size,
// outputs off) come through the test-seat module.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

// The program's titles: those of the connection that set "Brellow".
std::vector<std::string> programTitles(Session& s) { return s.weston().titlesOfClientThatSet("Brellow"); }

// Waits until the program has set `count` titles; returns them.
std::vector<std::string> waitForTitles(Session& s, size_t count, Millis timeout) {
  std::vector<std::string> titles;
  waitUntil(
      [&] {
        titles = programTitles(s);
        return titles.size() >= count || !s.program().running();
      },
      timeout, Millis(20));
  return titles;
}

// Waits for one more frame-rate report than the `seen` so far; returns it.
std::optional<std::string> nextReport(Session& s, size_t* seen, Millis timeout = kReportLimit) {
  const auto titles = waitForTitles(s, *seen + 1, timeout);
  if (titles.size() <= *seen) return std::nullopt;
  *seen = titles.size();
  return titles.back();
}

// The program's window on screen: weston has shown its first frame. Its
// title comes earlier (and on a busy machine so may the first frame-rate
// report), but a close or a new size from the compositor reaches only a
// window it shows.
::testing::AssertionResult windowShown(Session& s) {
  if (s.weston().waitShown(s.program().pid(), kStartLimit)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "weston does not show the program's window" << s.report();
}

double rateOf(const std::string& caption) { return std::strtod(caption.c_str() + 5, nullptr); }

// kiosk-shell centres a toplevel smaller than the output.
Rect centred(int w, int h) { return Rect{(640 - w) / 2, (480 - h) / 2, w, h}; }

class NativeWayland : public ::testing::TestWithParam<Variant> {};

// A whole run as a user sees it: the window with its caption, the surface
// drawn, a new size from the compositor followed, and the end when the
// compositor asks the window to close.
TEST_P(NativeWayland, CaptionPictureResizeAndCloseFromTheCompositor) {
  const Variant& v = GetParam();
  Session s(v, Server::Wayland);
  WestonServer& weston = s.weston();
  s.start();

  auto titles = waitForTitles(s, 1, kStartLimit);
  ASSERT_FALSE(titles.empty()) << "the program set no title" << s.report();
  EXPECT_EQ(titles.front(), "Brellow");
  // "Brellow", then two reports.
  titles = waitForTitles(s, 3, 2 * kReportLimit);
  ASSERT_GE(titles.size(), 3u) << s.report();
  for (size_t i = 1; i < titles.size(); ++i)
    EXPECT_TRUE(isRateCaption(titles[i], '.')) << "title " << i << ": " << titles[i];
  ASSERT_TRUE(windowShown(s));
  RecordProperty("fps", titles.back());
  std::cout << "[ rate     ] native Wayland " << v.name << ": " << titles.back() << std::endl;

  // The first report comes two seconds in: the ripple has spread by now.
  const Image first = weston.screenshot();
  const std::string firstPath = s.save(first, "first");
  expectSurfacePicture(first, v, firstPath);
  RecordProperty("bright", std::to_string(first.countBrighter(128)));
  std::cout << "[ picture  ] native Wayland " << v.name << ": " << first.countBrighter(128)
            << " bright pixels in " << toString(first.brightBounds(128).value_or(Rect{})) << std::endl;
  const Image later = weston.screenshot();
  EXPECT_GT(later.fractionDiffering(first), 0) << "the picture does not move: " << firstPath;
  const auto reference = first.brightBounds(128);
  ASSERT_TRUE(reference);

  // The compositor asks for other sizes: the picture follows each.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{400, 300}, {600, 200}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    ASSERT_EQ(weston.resize(s.program().pid(), w, h), 1) << s.report();
    const Rect want = expectedBounds(*reference, w, h);
    const int tolX = 6, tolY = 4 + h / 20;
    Image window;
    std::optional<Rect> got;
    waitUntil(
        [&] {
          window = crop(weston.screenshot(), centred(w, h));
          got = window.brightBounds(128);
          return got && near(*got, want, tolX, tolY);
        },
        kQuickLimit, Millis(100));
    const std::string path = s.save(window, std::to_string(w) + "x" + std::to_string(h));
    ASSERT_TRUE(got) << "nothing drawn: " << path;
    EXPECT_TRUE(near(*got, want, tolX, tolY)) << "bright pixels in " << toString(*got) << ", expected about "
                                              << toString(want) << ": " << path;
    EXPECT_EQ(countNeitherBlackNorWhite(window), 0) << path;
  }

  ASSERT_EQ(weston.close(s.program().pid()), 1) << "the program has no window to close" << s.report();
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, NativeWayland, ::testing::ValuesIn(bothVariants()), variantName);

class NativeWaylandEnd : public ::testing::TestWithParam<Variant> {};

// SIGTERM, the session's request to end: status 0. And with no
// SDL_VIDEODRIVER: where only WAYLAND_DISPLAY is set, SDL takes Wayland by
// itself (the titles come through weston).
TEST_P(NativeWaylandEnd, SigtermEndsWithStatusZero) {
  Session s(GetParam(), Server::Wayland);
  Launch chosenBySdl;
  chosenBySdl.unsetEnv = {"SDL_VIDEODRIVER"};
  s.start(chosenBySdl);
  ASSERT_GE(waitForTitles(s, 2, kStartLimit).size(), 2u) << "no frame-rate report" << s.report();
  s.program().terminate();
  EXPECT_TRUE(s.endsOnRequest());
}

// The compositor going away (killed, or crashed) ends the program at once
// with a message and status 1, as the X server going away does.
TEST_P(NativeWaylandEnd, CompositorGoneEndsAtOnceWithStatusOne) {
  Session s(GetParam(), Server::Wayland);
  s.start();
  ASSERT_GE(waitForTitles(s, 2, kStartLimit).size(), 2u) << "no frame-rate report" << s.report();
  s.weston().kill();
  EXPECT_TRUE(s.endsWithStatus(1, kQuickLimit));
  EXPECT_FALSE(s.program().stderrText().empty()) << "no message on stderr";
}

INSTANTIATE_TEST_SUITE_P(Programs, NativeWaylandEnd, ::testing::ValuesIn(oneVariant()), variantName);

// ---------------------------------------------------------------------------

enum class Request { Sigterm, Close };
using FramesParam = std::tuple<Variant, Request>;
class NoFrameCallbacks : public ::testing::TestWithParam<FramesParam> {};

// With the outputs off the compositor repaints nothing and sends no frame
// callbacks, so a buffer swap that waits for one waits for ever. The
// program must go on handling its events (and its frame-rate reports)
// meanwhile, and answer a request to end at once.
TEST_P(NoFrameCallbacks, KeepsAnsweringAndEndsPromptlyWhenAsked) {
  const auto& [v, request] = GetParam();
  Session s(v, Server::Wayland);
  WestonServer& weston = s.weston();
  s.start();
  size_t seen = waitForTitles(s, 2, kStartLimit).size();
  ASSERT_GE(seen, 2u) << "no frame-rate report" << s.report();
  ASSERT_TRUE(windowShown(s));

  weston.outputsOff();
  // Let the report in flight pass, then one must come while they are off.
  ASSERT_TRUE(nextReport(s, &seen)) << s.report();
  const auto dark = nextReport(s, &seen);
  ASSERT_TRUE(dark) << "no frame-rate report with the outputs off: the program is stuck" << s.report();
  EXPECT_TRUE(isRateCaption(*dark, '.')) << *dark;

  if (request == Request::Sigterm) {
    s.program().terminate();
  } else {
    ASSERT_EQ(weston.close(s.program().pid()), 1) << s.report();
  }
  EXPECT_TRUE(s.endsWithStatus(0, kQuickLimit));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NoFrameCallbacks,
    ::testing::Combine(::testing::ValuesIn(oneVariant()), ::testing::Values(Request::Sigterm, Request::Close)),
    [](const ::testing::TestParamInfo<FramesParam>& info) {
      return std::get<0>(info.param).name + (std::get<1>(info.param) == Request::Sigterm ? "_sigterm" : "_close");
    });

class OutputsBackOn : public ::testing::TestWithParam<Variant> {};

// Once the outputs are on again, the program is paced by the compositor
// again and its picture moves on screen.
TEST_P(OutputsBackOn, RendersAgainAtTheCompositorsPace) {
  const Variant& v = GetParam();
  Session s(v, Server::Wayland);
  WestonServer& weston = s.weston();
  s.start();
  size_t seen = waitForTitles(s, 2, kStartLimit).size();
  ASSERT_GE(seen, 2u) << s.report();
  ASSERT_TRUE(windowShown(s));
  const double before = rateOf(programTitles(s).back());

  weston.outputsOff();
  ASSERT_TRUE(nextReport(s, &seen)) << s.report();
  const auto off = nextReport(s, &seen);
  ASSERT_TRUE(off) << "no report with the outputs off" << s.report();
  std::cout << "[ rate     ] outputs off, " << v.name << ": " << *off << " (on: " << before << ")" << std::endl;

  weston.outputsOn();
  ASSERT_TRUE(nextReport(s, &seen)) << s.report();
  const auto on = nextReport(s, &seen);
  ASSERT_TRUE(on) << s.report();
  // Back at the pace it had before the outputs went off, give or take what
  // a busy machine takes away.
  EXPECT_GT(rateOf(*on), before / 2) << *on << " after " << before;
  const Image first = weston.screenshot();
  const std::string path = s.save(first, "after");
  expectSurfacePicture(first, v, path);
  const Image later =
      [&] {
        Image i;
        waitUntil([&] { return (i = weston.screenshot()).fractionDiffering(first) > 0; }, kQuickLimit, Millis(100));
        return i;
      }();
  EXPECT_GT(later.fractionDiffering(first), 0) << "the picture does not move: " << path;

  ASSERT_EQ(weston.close(s.program().pid()), 1) << s.report();
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, OutputsBackOn, ::testing::ValuesIn(bothVariants()), variantName);

// ---------------------------------------------------------------------------
// Message boxes. On Wayland SDL shows them with zenity, a GTK dialog: dark
// text on a light background, in the middle of the output.

// Mesa makes no context for a GL version below 1: the window is made, the
// context is not.
const std::map<std::string, std::string> kNoContext{{"MESA_GL_VERSION_OVERRIDE", "0.1"}};

// A dialog with text on screen: mostly light pixels, some dark ones (the
// letters) among them.
::testing::AssertionResult showsDialog(const Image& shot) {
  const Image middle = crop(shot, Rect{120, 180, 400, 120});
  long light = 0, dark = 0;
  for (int y = 0; y < middle.height; ++y)
    for (int x = 0; x < middle.width; ++x) {
      const uint8_t* p = middle.at(x, y);
      const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
      if (lo > 200) ++light;
      if (hi < 100) ++dark;
    }
  const long area = long(middle.width) * middle.height;
  if (light > area / 2 && dark > 100) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the middle of the output has " << light << " light and " << dark
                                       << " dark pixels of " << area << ": no dialog with text";
}

// An ordinary user may not raise the priority: nobody when the tests run
// as root, else the tests' own user. The box is the test's to answer.
Launch refusedPriority() {
  Launch l = asOrdinaryUser();
  l.answerPriorityBox = false;
  l.setEnv["LC_ALL"] = "C";
  l.setEnv["HOME"] = "/nonexistent";
  return l;
}

enum class Box { Priority, NoContext };
struct BoxCase {
  std::string name;
  Box box;
  bool sigtermWhileUp;
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

const BoxCase kBoxCases[] = {
    {"priority", Box::Priority, false},
    {"prioritySigterm", Box::Priority, true},
    {"noContext", Box::NoContext, false},
    {"noContextSigterm", Box::NoContext, true},
};

// The compositor killed while the priority box is up: zenity's box goes
// with it, and the program ends with status 1 naming the lost display
// (never a crash of its own in SDL's dead connection).
// Killed once zenity has shown the box, or as soon as zenity is started
// (it then cannot open the display at all).
bool hasChild(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream children(dir + "/" + e->d_name + "/children");
    std::string first;
    if (children >> first) any = true;
  }
  ::closedir(d);
  return any;
}

class WaylandBoxCompositorKilled : public ::testing::TestWithParam<std::tuple<Variant, bool>> {};

TEST_P(WaylandBoxCompositorKilled, EndsWithStatusOneNamingTheLostDisplay) {
  const auto& [v, shown] = GetParam();
  Session s(v, Server::Wayland);
  WestonServer& weston = s.weston();
  s.start(refusedPriority());
  const pid_t pid = s.program().pid();
  ASSERT_TRUE(waitUntil([&] { return (shown ? weston.titleSeen(kPriorityBoxTitle) : hasChild(pid)) || !s.program().running(); },
                        kStartLimit, Millis(1)))
      << "no box titled \"" << kPriorityBoxTitle << "\"" << s.report();
  weston.kill();
  ASSERT_TRUE(s.endsWithStatus(1, kQuickLimit));
  const std::string err = s.program().stderrText();
  EXPECT_NE(err.find(s.variant().program + ": lost the connection to the display "), std::string::npos) << err;
  EXPECT_EQ(err.find("SIGSEGV"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Programs, WaylandBoxCompositorKilled,
                         ::testing::Combine(::testing::ValuesIn(oneVariant()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Variant, bool>>& info) {
                           return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_boxShown" : "_helperStarting");
                         });

class WaylandBox : public ::testing::TestWithParam<std::tuple<Variant, BoxCase>> {};

// The box comes before the main window is shown and blocks the start-up
// until it is answered; a SIGTERM meanwhile takes it away and ends the
// program with status 0.
TEST_P(WaylandBox, ShowsTheBoxFirstAndGoesOnOnceAnswered) {
  const auto& [v, c] = GetParam();
  Session s(v, Server::Wayland);
  WestonServer& weston = s.weston();
  const std::string title = c.box == Box::Priority ? kPriorityBoxTitle : v.program;
  s.start(c.box == Box::Priority ? refusedPriority() : Launch::withEnv(kNoContext));

  ASSERT_TRUE(waitUntil([&] { return weston.titleSeen(title) || !s.program().running(); }, kStartLimit))
      << "no box titled \"" << title << "\"" << s.report();
  // The box is the only thing on screen: the program's window is not shown
  // while it is up.
  Image shot;
  waitUntil([&] { return showsDialog(shot = weston.screenshot()); }, kQuickLimit, Millis(100));
  EXPECT_TRUE(showsDialog(shot)) << s.save(shot, "box");
  s.save(shot, "box");
  EXPECT_TRUE(programTitles(s).empty()) << "the main window has a title while the box is up" << s.report();

  if (c.sigtermWhileUp) {
    // Nobody may be there to answer it: a SIGTERM takes the box away and
    // ends the program at once, as for a close.
    s.program().terminate();
    EXPECT_TRUE(s.endsOnRequest(kPromptEnd));
    Image after;
    EXPECT_TRUE(waitUntil([&] { return !showsDialog(after = weston.screenshot()); }, kQuickLimit))
        << "the box is left on screen: " << s.save(after, "after");
    return;
  }

  weston.pressReturn();
  const auto titles = waitForTitles(s, 2, kStartLimit);
  ASSERT_GE(titles.size(), 2u) << "no window and frame-rate report after OK" << s.report();
  EXPECT_EQ(titles.front(), "Brellow");
  EXPECT_TRUE(isRateCaption(titles[1], '.')) << titles[1];
  if (c.box == Box::Priority) {
    EXPECT_EQ(niceOf(s.program().pid()), 0) << "the priority was raised after all";
    ASSERT_TRUE(windowShown(s));
    ASSERT_EQ(weston.close(s.program().pid()), 1) << s.report();
  } else {
    // Without a context nothing is ever drawn, so on Wayland the window,
    // which has no picture to show, is never mapped: the output shows no
    // surface of the program, and only SIGTERM can end it. Looked at after
    // a further report, by when a window with a picture would be shown.
    const auto reports = waitForTitles(s, 3, kReportLimit);
    EXPECT_GE(reports.size(), 3u) << "the caption stopped changing" << s.report();
    EXPECT_EQ(weston.shown(s.program().pid()), 0) << "a window without a picture is on screen";
    s.program().terminate();
  }
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WaylandBox, ::testing::Combine(::testing::ValuesIn(oneVariant()), ::testing::ValuesIn(kBoxCases)),
    [](const ::testing::TestParamInfo<WaylandBox::ParamType>& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace tolvane::e2e
