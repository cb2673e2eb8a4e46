// Start-up and shut-down of the real programs: the window, its place and
// caption, the hidden settings dialog, the hidden cursor, the raised
// priority, and the ways the program ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

// The window's icon as the window manager reads it (_NET_WM_ICON: width,
// height, then ARGB pixels): its size and how many pixels are blue-ish.
struct WindowIcon {
  long width = 0, height = 0, bluish = 0, opaque = 0;
};

std::optional<WindowIcon> iconOf(XDisplay& x, WindowId w) {
  auto* display = static_cast<Display*>(x.raw());
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, w, property, 0, 1 << 16, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  const auto* values = reinterpret_cast<const unsigned long*>(data);  // format 32 comes as longs
  WindowIcon icon;
  if (count >= 2) {
    icon.width = static_cast<long>(values[0]);
    icon.height = static_cast<long>(values[1]);
    for (unsigned long i = 2; i < count && i < 2 + static_cast<unsigned long>(icon.width * icon.height); ++i) {
      const unsigned long argb = values[i];
      const unsigned a = (argb >> 24) & 0xFF, r = (argb >> 16) & 0xFF, b = argb & 0xFF;
      if (a == 0xFF) ++icon.opaque;
      if (a == 0xFF && b > r + 40) ++icon.bluish;
    }
  }
  XFree(data);
  if (count < 2) return std::nullopt;
  return icon;
}

struct CommandLine {
  std::string name;
  std::vector<std::string> args;
};

// The program reads no command line, but for --help and --version as the
// first argument (tests/tools/program_options_test.sh): none of these may
// change anything, the two among them included.
const CommandLine kNoArguments{"noArguments", {}};
const CommandLine kAssortedArguments{
    "assortedArguments",
    {"-geometry", "100x100+0+0", "--help", "-display", ":1234567", "--version", "--fullscreen", "/nonexistent",
     "FPS: 1", "\xD0\x91\xD1\x80\xD0\xB5\xD0\xBB\xD0\xBB\xD0\xBE\xD1\x83", ""}};

void PrintTo(const CommandLine& c, std::ostream* os) { *os << c.name; }

class StartUp : public ::testing::TestWithParam<std::tuple<Variant, CommandLine>> {};

// From the first moment the main window exists to the program's end after
// a click on the close button.
TEST_P(StartUp, OpensBrellowWindowWithHiddenDialogAndHiddenCursor) {
  const auto& [variant, commandLine] = GetParam();
  Session s(variant);
  XDisplay& x = s.x();
  s.start(Launch::withArgs(commandLine.args));

  // The caption changes only with the first frame-rate report, two seconds
  // after the form was built, so a quick look finds the form's own caption.
  std::optional<WindowInfo> first;
  waitUntil([&] { return (first = s.mainWindow(true)).has_value() || !s.program().running(); },
            kStartLimit, Millis(5));
  ASSERT_TRUE(first) << "no main window appeared" << s.report();
  EXPECT_EQ(first->title, "Brellow");

  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << "the main window was never mapped" << s.report();
  EXPECT_EQ(x.title(*main), "Brellow") << "caption when the window was first seen mapped";
  EXPECT_TRUE(s.hasClientArea(*main, kMainClient));

  // The program's icon, MAINICON: 32 x 32, water-blue, with a
  // transparent surround.
  const auto icon = iconOf(x, *main);
  ASSERT_TRUE(icon) << "the window has no icon";
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  EXPECT_GT(icon->bluish, 32 * 32 / 4);
  EXPECT_LT(icon->opaque, 32 * 32);

  const auto dialog = s.dialogWindow();
  ASSERT_TRUE(dialog) << "no settings dialog window \"Form1\"" << s.report();
  EXPECT_TRUE(s.hasClientArea(*dialog, kDialogClient)) << "the settings dialog";

  // Up to the first report, and a little beyond: the caption is "Brellow"
  // until the report replaces it, the dialog is never mapped, and the main
  // window is the program's only mapped window.
  std::vector<std::string> captions;
  int mappedDialogSightings = 0, extraWindowSightings = 0;
  auto watch = [&] {
    const std::string t = x.title(*main);
    if (captions.empty() || captions.back() != t) captions.push_back(t);
    if (x.isMapped(*dialog)) ++mappedDialogSightings;
    if (s.ownWindows(false).size() != 1) ++extraWindowSightings;
  };
  EXPECT_TRUE(waitUntil(
      [&] {
        watch();
        return captions.size() >= 3;  // "Brellow", then two reports
      },
      2 * kReportLimit, Millis(20)))
      << "captions seen: " << ::testing::PrintToString(captions) << s.report();
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.front(), "Brellow");
  for (size_t i = 1; i < captions.size(); ++i)
    EXPECT_TRUE(isRateCaption(captions[i], '.')) << "caption " << i << ": " << captions[i];
  EXPECT_EQ(mappedDialogSightings, 0) << "the settings dialog was seen mapped";
  EXPECT_EQ(extraWindowSightings, 0) << "more than one mapped window of the program was seen";
  EXPECT_FALSE(x.isMapped(*dialog));
  EXPECT_TRUE(x.exists(*dialog)) << "the settings dialog lives as long as the program";

  EXPECT_TRUE(waitUntil([&] { return x.cursorHiddenOver(*main); }, kQuickLimit))
      << "cursor over the window: " << x.cursorOver(*main).visiblePixels << " visible pixels";
  if (::geteuid() == 0) {
    // Root raises itself; the threads the GL driver starts afterwards
    // inherit the level (none lowers itself: see EndOnABusyMachine).
    const auto threads = threadNices(s.program().pid());
    for (const auto& t : threads)
      EXPECT_EQ(t.nice, -10) << "the raised priority of a root process:" << describeThreads(threads);
  }

  // Closing the window as its close button does ends the program, dialog
  // or no dialog; afterwards the cursor shows again at the same spot.
  const Rect g = x.geometry(*main).value_or(kMainClient);
  x.closeLikeUser(*main);
  ASSERT_TRUE(s.endsWithStatus(0));
  EXPECT_GT(cursorAt(x, g.x + g.width / 2, g.y + g.height / 2).visiblePixels, 0)
      << "no visible cursor where the window was";
  EXPECT_TRUE(s.ownWindows(true).empty()) << s.report();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartUp,
    ::testing::Combine(::testing::ValuesIn(oneVariant()),
                       ::testing::Values(kNoArguments, kAssortedArguments)),
    [](const ::testing::TestParamInfo<StartUp::ParamType>& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

// ---------------------------------------------------------------------------

class Shutdown : public ::testing::TestWithParam<Variant> {};

// SIGTERM, the session's request to end, closes the main form like the
// close button: status 0, not death by the signal.
TEST_P(Shutdown, SigtermWhileRenderingEndsWithStatusZero) {
  Session s(GetParam());
  s.start();
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  // Wait for a report, so the frame loop has been running for a while.
  const auto rate = s.x().waitForTitle(*main, [](const std::string& t) { return isRateCaption(t, '.'); }, kReportLimit);
  ASSERT_TRUE(rate && isRateCaption(*rate, '.')) << s.report();
  std::cout << "[ rate     ] " << (s.server() == Server::Xvfb ? "Xvfb " : "Xwayland ") << GetParam().name << ": "
            << *rate << std::endl;
  s.program().terminate();
  EXPECT_TRUE(s.endsOnRequest());
}

INSTANTIATE_TEST_SUITE_P(Programs, Shutdown, ::testing::ValuesIn(oneVariant()), variantName);

// Outside a desktop session there is no session bus to be found (neither
// DBUS_SESSION_BUS_ADDRESS nor the user's bus in XDG_RUNTIME_DIR). The
// program starts none: D-Bus's autolaunch would fork dbus-launch from the
// program while its threads run, and leave a bus daemon behind. A
// dbus-launch of the test's own, first on PATH, notes who ran it; the
// message box's helper may run it, the program must not. As an ordinary
// user, so that the priority is asked for over D-Bus too.
class NoSessionBus : public ::testing::TestWithParam<Variant> {};

TEST_P(NoSessionBus, TheProgramLaunchesNone) {
  const std::string dir = makeTempDir("tolvane-e2e-no-bus");
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const std::string noted = dir + "/launched";
  {
    std::ofstream script(dir + "/dbus-launch");
    script << "#!/bin/sh\ncat /proc/$PPID/comm >>'" << noted << "'\nexit 1\n";
  }
  ASSERT_EQ(::chmod((dir + "/dbus-launch").c_str(), 0755), 0);
  Session s(GetParam());
  Launch launch = asOrdinaryUser();
  launch.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
  const char* path = std::getenv("PATH");
  launch.setEnv["PATH"] = dir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  s.start(launch);
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();
  s.x().closeLikeUser(*main);
  ASSERT_TRUE(s.endsWithStatus(0));
  std::ifstream in(noted);
  std::string who, line;
  while (std::getline(in, line)) who += line + "\n";
  EXPECT_EQ(who.find(s.variant().program.substr(0, 15)), std::string::npos) << "dbus-launch was run by:\n" << who;
  ::unlink(noted.c_str());
  ::unlink((dir + "/dbus-launch").c_str());
  ::rmdir(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Programs, NoSessionBus, ::testing::ValuesIn(oneVariant()), variantName);

// ---------------------------------------------------------------------------

struct NoDisplayCase {
  std::string name;
  std::map<std::string, std::string> setEnv;
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

class NoDisplay : public ::testing::TestWithParam<std::tuple<Variant, NoDisplayCase>> {};

// Without a display the program must not run blind: it says why on stderr
// and ends with status 1.
TEST_P(NoDisplay, SaysSoAndEndsWithStatusOne) {
  const auto& [variant, c] = GetParam();
  ProcessOptions o = programEnvironment("");
  for (const auto& [k, v] : c.setEnv) o.setEnv[k] = v;
  Process p({programPath(variant.program)}, o);
  ASSERT_TRUE(p.wait(kExitLimit)) << variant.program << " still runs without a display";
  EXPECT_EQ(p.exitCode(), 1) << p.describeStatus() << "\nstderr: " << p.stderrText();
  std::string err = p.stderrText();
  std::transform(err.begin(), err.end(), err.begin(), [](unsigned char ch) { return std::tolower(ch); });
  EXPECT_NE(err.find("display"), std::string::npos) << "stderr: " << p.stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NoDisplay,
    ::testing::Combine(::testing::ValuesIn(oneVariant()),
                       ::testing::Values(NoDisplayCase{"unset", {}},
                                         NoDisplayCase{"empty", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}})),
    [](const ::testing::TestParamInfo<NoDisplay::ParamType>& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace tolvane::e2e
