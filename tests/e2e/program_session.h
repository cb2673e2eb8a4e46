// Shared pieces of the end-to-end tests of tolvane-points and tolvane-mesh:
// which program a test runs, the environment it runs in, and a Session that
// owns a private Xvfb, a connection to it and the running program.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "weston.h"
#include "xharness.h"

namespace tolvane::e2e {

using namespace tolvane::xh;

// One of the two programs. Everything else about them is the same; only
// the picture differs, and with it what a screenshot should show.
struct Variant {
  std::string program;  // executable target, e.g. "tolvane-mesh"
  std::string name;     // what tools/run.sh calls it: "mesh"
  bool mesh = false;
  // Bright pixels of a 640x480 picture of the surface.
  long minBright = 0, maxBright = 0;
  // Longest horizontal run of bright pixels: points stand alone, the
  // wireframe has long nearly horizontal lines.
  int minLongestRun = 0, maxLongestRun = 0;
};
// Test names and values show the short name.
void PrintTo(const Variant& v, std::ostream* os);
const Variant& pointsVariant();
const Variant& meshVariant();
// For INSTANTIATE_TEST_SUITE_P: both programs where the picture or the draw
// calls matter (drawing, captions, resizing, the run script); elsewhere one
// stands for both, as they differ only in how they draw.
std::vector<Variant> bothVariants();
std::vector<Variant> oneVariant();
std::string variantName(const ::testing::TestParamInfo<Variant>& info);

// Waiting limits. They only bound a wait for something that should happen
// much sooner; a slow machine may stretch them with TOLVANE_E2E_TIMEOUT_SCALE.
constexpr Millis kStartLimit(30000);   // until the first window of the program
constexpr Millis kQuickLimit(5000);    // a reaction to a single request
constexpr Millis kReportLimit(10000);  // the next frame-rate report (due every 2 s)
constexpr Millis kExitLimit(20000);    // the program ending after a close
// Where the limit is the behaviour: "ends at once" after a SIGTERM (also
// with a box up) or the loss of the display. The program ends itself 1 s
// after a request to end, whatever it is doing (end_request.h), and at once
// when the display goes; the tests allow a second more, counted from the
// moment they made the request, for a busy machine to run the test itself
// and reap the process. A sanitized build stretches it as the others.
constexpr Millis kPromptEnd(2000);

// Where the main window's client area must be: the form's 648x507 outer
// size at (258, 192), less a 4-pixel border on each side and a 19-pixel
// caption above the top border: (258 + 4, 192 + 19 + 4).
inline const Rect kMainClient{262, 215, 640, 480};
// The settings dialog: 233x93 client area, its frame at (248, 200).
inline const Rect kDialogClient{252, 223, 233, 93};
// SDL loads libGL by this name; a file that does not exist leaves it
// without OpenGL, so every GL window fails and no context can be had: the
// program shows ":-)~ hrc == NULL" in a box titled with its name.
inline const std::map<std::string, std::string> kNoOpenGl{{"SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so"}};
constexpr const char* kPriorityBoxTitle = "\xD0\x92\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5!!!";  // "Внимание!!!"

// The display server a session runs the program on.
enum class Server {
  Xvfb,      // a private Xvfb, no window manager
  Xwayland,  // weston's Xwayland, with WAYLAND_DISPLAY set too, as on a
             // GNOME or KDE session; weston manages the windows
  Wayland,   // weston natively: SDL_VIDEODRIVER=wayland and no DISPLAY
};
// The X server of the X11 tests: Xvfb, or weston's Xwayland when
// $TOLVANE_E2E_X_SERVER is "xwayland".
Server x11Server();

// The environment of a program under test: the display (or none when
// `display` is empty), no locale from the machine running the tests, and,
// in a sanitized build, the sanitizer settings the program needs to end
// cleanly (see lsan.supp).
ProcessOptions programEnvironment(const std::string& display);
// Adds the sanitizer settings of a sanitized build to `options` (nothing in
// a normal build).
void addSanitizerEnvironment(ProcessOptions& options);

struct Launch {
  std::vector<std::string> args;                 // after argv[0]
  std::map<std::string, std::string> setEnv;     // on top of programEnvironment()
  std::vector<std::string> unsetEnv;
  std::optional<uid_t> uid;                      // run as this user and group
  std::optional<gid_t> gid;
  // An ordinary user is refused a raised priority unless the desktop's
  // RealtimeKit grants it, and the program then shows its priority box
  // before anything else. By default start() presses OK in it as a user
  // would, so tests about other things meet the program as root does. Off
  // for tests about the box or the priority itself.
  bool answerPriorityBox = true;
  // Shell commands that bash runs in the program's process before it
  // execs the program there ("ulimit -u 1", "exec 2>&-"); empty: none.
  std::string shellBefore;
  // Runs it in a user namespace of its own (unshare --user, which execs in
  // the same process): its processes count apart from those of other
  // programs of the same user, so a limit set in shellBefore ("ulimit -u
  // 5") leaves it exactly that many, whatever else that user runs.
  bool ownUserNamespace = false;

  static Launch withArgs(std::vector<std::string> args) {
    Launch l;
    l.args = std::move(args);
    return l;
  }
  static Launch withEnv(std::map<std::string, std::string> env) {
    Launch l;
    l.setEnv = std::move(env);
    return l;
  }
};

class Session {
 public:
  // `xvfbArgs`: more arguments for the private Xvfb (Server::Xvfb only).
  explicit Session(const Variant& variant, Server server = x11Server(), std::vector<std::string> xvfbArgs = {});
  ~Session();

  // Starts the program on this session's display (see
  // Launch::answerPriorityBox).
  void start(const Launch& launch = {});

  Server server() const { return server_; }
  // The X display (not on native Wayland).
  XDisplay& x();
  // The compositor (on Xwayland and native Wayland).
  WestonServer& weston();
  // The client area of `w` is `want`. Under a window manager (weston's, on
  // Xwayland) only the size is the program's: the manager places windows.
  ::testing::AssertionResult hasClientArea(WindowId w, const Rect& want);
  const std::string& display() const { return display_; }
  // The display goes away under the program: the test's own connection is
  // closed first (x() is gone afterwards), then the X server (or weston) ends.
  void killDisplay();
  Process& program() { return *program_; }
  const Variant& variant() const { return variant_; }
  const std::string& programFile() const { return programFile_; }

  // The program's own windows (by _NET_WM_PID).
  std::vector<WindowInfo> ownWindows(bool includeUnmapped);
  // Its main window: its own window that is not the settings dialog and
  // already has a title.
  std::optional<WindowInfo> mainWindow(bool includeUnmapped);
  std::optional<WindowId> waitMainWindowMapped(Millis timeout = kStartLimit);
  // A picture of `w` with the surface drawn in it, once the ripple has
  // spread to the rim: the first frame is waited for (a busy machine, or a
  // sanitized build, may show the window black for seconds before it),
  // then a frame of the surface's shape (expectSurfacePicture's figures),
  // for up to kRippleSpread and kQuickLimit more. The last picture seen if
  // none comes: the checks then fail on it.
  Image waitForSurface(WindowId w);
  // The next picture of `w` with something drawn in it (up to kReportLimit):
  // a frame-rate report may come before a frame is on screen on a busy
  // machine. Black if nothing is drawn by then.
  Image waitForDrawn(WindowId w);
  std::optional<WindowId> dialogWindow();
  // Message boxes are drawn by a helper process of SDL's, so they carry no
  // pid of the program: they are found by their title.
  std::optional<WindowId> waitMessageBox(const std::string& title, Millis timeout = kStartLimit);
  std::vector<WindowId> messageBoxes(const std::string& title);

  // Waits for the program to end and checks its exit status.
  ::testing::AssertionResult endsWithStatus(int code, Millis timeout = kExitLimit);
  // The end a SIGTERM asked for: status 0, and by the request itself, not
  // by the deadline that ends a program still running a second after it
  // (whose line says so, with the same status).
  ::testing::AssertionResult endsOnRequest(Millis timeout = kExitLimit);

  // Windows on the display and what the program wrote to stderr, for
  // failure messages.
  std::string report();
  // Saves `image` as <artifactDir>/<test>-<what>.png; returns the path.
  std::string save(const Image& image, const std::string& what);

 private:
  Variant variant_;
  Server server_;
  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<WestonServer> weston_;
  std::string display_;  // X display, or the Wayland socket
  std::unique_ptr<XDisplay> x_;
  std::unique_ptr<Process> program_;
  std::string programFile_;
  std::string privateDir_;  // a world-readable copy of the program, when needed
  bool answeredPriorityBox_ = false;  // start() met the box and pressed OK

  void answerPriorityBox();
};

// The box of a refused priority, started with the box left for the test to
// answer, and what follows it: the box blocks the start-up (no window of the
// program is mapped while it is up), it is drawn with its text, and the
// priority stays at nice 0; after OK the box goes, the main window comes
// with the cursor hidden over it, and the frame rate is reported. Returns the
// main window, nullopt after a failure; `context` is added to the failure
// messages.
std::optional<WindowId> expectRefusedPriorityThenStart(Session& s, const std::string& context = "");

// The user a test runs the program as when it needs one other than its
// own: nobody, which only root can switch to.
constexpr uid_t kNobody = 65534;
// Runs the program as an ordinary user: nobody when the test runs as root,
// else the test's own user.
Launch asOrdinaryUser(Launch launch = {});
bool runsAsRoot();

// ---------------------------------------------------------------------------
// Small helpers

// The caption of a frame-rate report, with `separator` as the decimal
// separator: "FPS: 612" or "FPS: 612.103174603175".
bool isRateCaption(const std::string& title, char separator);
bool hasFraction(const std::string& caption);

// Whether `text` holds `part`, and how many times (not overlapping).
bool contains(const std::string& text, const std::string& part);
std::size_t countOf(const std::string& text, const std::string& part);

// The process's nice value and real uid, from /proc.
std::optional<int> niceOf(pid_t pid);
// Every thread of a process, with its name and nice value.
struct ThreadNice {
  std::string tid, name;
  std::optional<int> nice;
};
std::vector<ThreadNice> threadNices(pid_t pid);
std::string describeThreads(const std::vector<ThreadNice>& threads);
std::optional<uid_t> uidOf(pid_t pid);

// True when the C library knows the locale (it has been generated).
bool localeInstalled(const char* name);

// The cursor the X server shows at (x, y) of the root window.
CursorInfo cursorAt(XDisplay& x, int rootX, int rootY);

// Pictures.
long countNonBlackOutside(const Image& image, const Rect& area);
// Pixels that are neither black nor white (some channel strictly between).
long countNeitherBlackNorWhite(const Image& image, int whiteAtLeast = 200);
int longestBrightRun(const Image& image, int threshold);
// Where the surface lies in the 640x480 client area, waves included: the
// grid at rest spans about x 62..561 and y 172..335 (measured), and the
// heights of at most one unit move its outline by up to 8 pixels.
inline const Rect kSurfaceArea{50, 150, 530, 210};
// Time for the ripple to reach the rim: 60 rings, one more every 21 ms.
constexpr Millis kRippleSpread(1500);

bool inside(const Rect& inner, const Rect& outer);
// A 640x480 picture of the surface of `v`: white on black, the number of
// bright pixels and the longest bright run of its kind, in the expected
// area and nowhere else. `path` names the saved picture in failures.
void expectSurfacePicture(const Image& image, const Variant& v, const std::string& path);
// The 640x480 picture scaled about the centre by h / 480: the vertical field
// of view is fixed and the aspect follows the window, so the picture keeps
// its proportions and its height follows the client height.
Rect expectedBounds(const Rect& at640x480, int w, int h);
bool near(const Rect& got, const Rect& want, int tolX, int tolY);
// The part `area` of `image`.
Image crop(const Image& image, const Rect& area);

// A message box whose text has been drawn: in its upper part, above the
// button, a dark background with a fair number of light (glyph) pixels.
::testing::AssertionResult showsText(const Image& box);

}  // namespace tolvane::e2e
