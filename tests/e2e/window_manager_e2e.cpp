// Under a real window manager (openbox) as well as with none: the window
// manager draws the frame, so the program asks for its client area's own
// position, where the form's classic frame would put it, (262, 215); and a
// resize made through the window manager is drawn at the new size.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_session.h"
#include "tests/support/needs.h"

namespace tolvane::e2e {
namespace {

bool openboxInstalled() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
    if (::access((std::string(dir) + "openbox").c_str(), X_OK) == 0) return true;
  }
  return false;
}

// openbox on the session's display, running until the end of the test.
std::unique_ptr<Process> startOpenbox(Session& s) {
  ProcessOptions options = programEnvironment(s.display());
  return std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"}, options);
}

// The window manager is up once it has made its check window, titled
// "Openbox".
bool waitForWindowManager(XDisplay& x) {
  return x.waitForWindow("Openbox", Millis(10000), true).has_value();
}

// The drawing's horizontal centre in a client area of width x height, from
// its centre `cx0` in the 640 x 480 one: the viewport's middle plus the
// offset scaled by the height (the aspect is the client area's).
double expectedCentre(double cx0, int width, int height) { return width / 2.0 + (cx0 - 320.0) * height / 480.0; }

class UnderAWindowManager : public ::testing::TestWithParam<Variant> {};

TEST_P(UnderAWindowManager, PlacesTheClientAreaAsTheFrameModelSaysAndRendersEachResize) {
  if (!openboxInstalled()) TOLVANE_SKIP_UNLESS_CI("openbox is not installed (tools/bootstrap.sh installs it)");
  Session s(GetParam());
  XDisplay& x = s.x();
  const auto wm = startOpenbox(s);
  ASSERT_TRUE(waitForWindowManager(x)) << "openbox did not start: " << wm->stderrText();
  s.start();
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();

  // openbox puts the client where it was asked to (StaticGravity), not its
  // frame's corner, and draws its frame around it.
  std::optional<Rect> placed;
  waitUntil([&] { return (placed = x.geometry(*main)) == kMainClient; }, kQuickLimit);
  EXPECT_EQ(placed, kMainClient) << "client area at " << toString(placed.value_or(Rect{})) << s.report();
  const Image reference = s.waitForSurface(*main);
  const auto ref = reference.brightBounds(128);
  ASSERT_TRUE(ref) << "nothing drawn at 640x480: " << s.save(reference, "reference");
  const double cx0 = ref->x + ref->width / 2.0;

  // A resize through the window manager: the request goes to openbox,
  // which sizes the window; the program draws at the new size.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{800, 600}, {500, 300}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    x.resize(*main, w, h);
    const double want = expectedCentre(cx0, w, h);
    const Image shot = x.waitForImage(
        *main,
        [&](const Image& image) {
          const auto b = image.brightBounds(128);
          return image.width == w && image.height == h && b && std::abs(b->x + b->width / 2.0 - want) <= 3.0;
        },
        Millis(5000));
    const auto b = shot.brightBounds(128);
    ASSERT_TRUE(b) << "nothing drawn: " << s.save(shot, "resized");
    EXPECT_EQ(shot.width, w);
    EXPECT_EQ(shot.height, h);
    EXPECT_NEAR(b->x + b->width / 2.0, want, 3.0)
        << "the drawing does not follow the new size: " << s.save(shot, "resized");
  }
  x.closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, UnderAWindowManager, ::testing::ValuesIn(bothVariants()),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A window manager that does not show the main window

// SDL's X11 driver maps a window and then waits for its MapNotify without a
// limit; under a window manager that takes the map request and never maps
// the window (or dies after taking it) a bare SDL program waits there for
// ever, invisible. This manager, on a connection of its own, takes every
// map request (SubstructureRedirect on the root); it maps every window but
// the program's main window ("Brellow"), so a box shown before it (the
// priority box of an ordinary user) is answered as usual, and it grants
// every configure request.
// NeverMapsIt takes the main window's map request and does nothing with it
// (it maps every other window); MapsNothing does so with every window, a
// box's too, as a hung or stopped manager does.
enum class Manager { NeverMapsIt, DiesAfterTheRequest, MapsNothing };

struct StubbornManager {
  Display* display = nullptr;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> requested{false};
  Clock::time_point requestedAt;

  StubbornManager(const std::string& name, Manager kind) {
    display = XOpenDisplay(name.c_str());
    if (display == nullptr) throw std::runtime_error("the window manager cannot connect to " + name);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    thread = std::thread([this, kind] {
      while (!stop.load()) {
        if (XPending(display) == 0) {
          pollfd p{ConnectionNumber(display), POLLIN, 0};
          ::poll(&p, 1, 20);
          continue;
        }
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == ConfigureRequest) {
          XWindowChanges c{};
          c.x = e.xconfigurerequest.x;
          c.y = e.xconfigurerequest.y;
          c.width = e.xconfigurerequest.width;
          c.height = e.xconfigurerequest.height;
          c.border_width = e.xconfigurerequest.border_width;
          c.sibling = e.xconfigurerequest.above;
          c.stack_mode = e.xconfigurerequest.detail;
          XConfigureWindow(display, e.xconfigurerequest.window, e.xconfigurerequest.value_mask, &c);
        } else if (e.type == MapRequest) {
          char* title = nullptr;
          XFetchName(display, e.xmaprequest.window, &title);
          const bool main = title != nullptr && std::string(title) == "Brellow";
          if (title != nullptr) XFree(title);
          if (kind == Manager::MapsNothing) {
            if (!requested.exchange(true)) requestedAt = Clock::now();
          } else if (!main) {
            XMapWindow(display, e.xmaprequest.window);
          } else if (!requested.exchange(true)) {
            requestedAt = Clock::now();
            if (kind == Manager::DiesAfterTheRequest) {
              XCloseDisplay(display);
              display = nullptr;
              return;
            }
          }
        }
        XFlush(display);
      }
    });
  }
  ~StubbornManager() {
    stop.store(true);
    thread.join();
    if (display != nullptr) XCloseDisplay(display);
  }
};

struct ManagerCase {
  std::string name;
  Manager kind;
};
void PrintTo(const ManagerCase& c, std::ostream* os) { *os << c.name; }

class UnderAStubbornWindowManager : public ::testing::TestWithParam<ManagerCase> {};

// Never mapped: the program says so and ends with status 1 within 2 s of
// its map request. Its manager dead after taking the request: the request,
// made again, goes straight to the server, and the window is shown.
TEST_P(UnderAStubbornWindowManager, TheProgramIsNeverLeftInvisible) {
  const ManagerCase& c = GetParam();
  Session s(pointsVariant(), Server::Xvfb);
  StubbornManager manager(s.display(), c.kind);
  s.start();
  ASSERT_TRUE(waitUntil([&] { return manager.requested.load() || !s.program().running(); }, kStartLimit))
      << "the program asked for no map of its main window" << s.report();
  ASSERT_TRUE(manager.requested.load()) << s.report();
  if (c.kind == Manager::NeverMapsIt) {
    // The promise for every failure: an end within 2 s of it, with a
    // message; the program gives the manager 1.5 s of that.
    const auto status = s.program().wait(Millis(2000));
    const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - manager.requestedAt).count();
    std::cout << "never mapped: " << s.program().describeStatus() << ", " << ms << " ms after the map request\n";
    ASSERT_TRUE(status) << "still running, invisible, 2 s after its map request" << s.report();
    EXPECT_EQ(s.program().exitCode(), std::optional<int>(1)) << s.report();
    const std::string err = s.program().stderrText();
    EXPECT_NE(err.find("tolvane-points: the window manager did not show the window 0x"), std::string::npos) << err;
    EXPECT_NE(err.find(" on the display " + s.display() + " within 1500 ms of the request"), std::string::npos) << err;
    return;
  }
  const auto main = s.waitMainWindowMapped(Millis(5000));
  ASSERT_TRUE(main) << "the window was never shown after its manager died" << s.report();
  ASSERT_TRUE(s.x().waitForTitle(*main, [](const std::string& t) { return isRateCaption(t, '.'); }, kReportLimit))
      << s.report();
  const Image shot = s.waitForDrawn(*main);
  expectSurfacePicture(shot, s.variant(), s.save(shot, "after-manager-died"));
  s.x().closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

// A box first (an ordinary user is refused the raised priority) under a
// manager that maps nothing: nobody can see the box to press its OK, so
// the program ends, named, with status 1, between one and two of the
// bounds it gives its main window (1.5 s) after the box's map request, and
// takes the box's helper with it.
TEST(UnderAHungWindowManager, ABoxItNeverShowsEndsTheProgramNamed) {
  Session s(pointsVariant(), Server::Xvfb);
  StubbornManager manager(s.display(), Manager::MapsNothing);
  Launch launch = asOrdinaryUser();
  launch.answerPriorityBox = false;
  launch.setEnv["LC_ALL"] = "C.UTF-8";
  s.start(launch);
  ASSERT_TRUE(waitUntil([&] { return manager.requested.load() || !s.program().running(); }, kStartLimit))
      << "the program asked for no map" << s.report();
  const auto status = s.program().wait(Millis(4500));
  const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - manager.requestedAt).count();
  std::cout << "box never mapped: " << s.program().describeStatus() << ", " << ms << " ms after its map request\n";
  ASSERT_TRUE(status) << "still running, its box invisible, 4.5 s after the box's map request" << s.report();
  EXPECT_EQ(s.program().exitCode(), std::optional<int>(1)) << s.report();
  const std::string err = s.program().stderrText();
  EXPECT_NE(err.find("tolvane-points: the window manager did not show the message box \"" +
                     std::string(kPriorityBoxTitle) + "\" within 1500 ms; nobody can answer it"),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line:\n" << err;
  EXPECT_TRUE(waitUntil([&] { return s.messageBoxes(kPriorityBoxTitle).empty(); }, kQuickLimit)) << s.report();
}

INSTANTIATE_TEST_SUITE_P(Points, UnderAStubbornWindowManager,
                         ::testing::Values(ManagerCase{"neverMapsIt", Manager::NeverMapsIt},
                                           ManagerCase{"diesAfterTheRequest", Manager::DiesAfterTheRequest}),
                         [](const ::testing::TestParamInfo<ManagerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane::e2e
