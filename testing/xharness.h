// Test-side machinery for driving the real programs under Xvfb: a private X
// server, child processes in their own process group, and X11 helpers that
// look at and poke windows the way a user (or a window manager) would.
//
// Xlib is kept out of this header on purpose: its macros (None, Bool, Status,
// Success, ...) clash with ordinary C++ code. Window ids are plain integers.
//
// Every wait is a poll with a timeout. Timeouts are multiplied by
// $TOLVANE_E2E_TIMEOUT_SCALE (default 1) so a slow machine can stretch them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tolvane::xh {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;
using WindowId = unsigned long;  // an X11 Window

// Timeout scaled by $TOLVANE_E2E_TIMEOUT_SCALE.
Millis scaled(Millis timeout);

// Polls `condition` every `interval` until it returns true or `timeout`
// (scaled) runs out. Returns the last result of `condition`.
bool waitUntil(const std::function<bool()>& condition, Millis timeout,
               Millis interval = Millis(20));

// ---------------------------------------------------------------------------
// Program paths and artefacts

// Path of a program under test, e.g. programPath("tolvane-mesh").
// $TOLVANE_MESH_BIN (the name upper-cased, '-' -> '_', plus "_BIN") wins;
// then the compiled-in table TOLVANE_PROGRAM_PATHS, which
// tolvane_add_e2e_test(... PROGRAMS tolvane-mesh) in tests/e2e/CMakeLists.txt
// fills with "name=$<TARGET_FILE:name>,..."; then $TOLVANE_BIN_DIR/name.
// Throws std::runtime_error when none of these names an executable file.
std::string resolveProgramPath(const std::string& name, const char* builtInTable);
#ifdef TOLVANE_PROGRAM_PATHS
inline std::string programPath(const std::string& name) {
  return resolveProgramPath(name, TOLVANE_PROGRAM_PATHS);
}
#else
inline std::string programPath(const std::string& name) {
  return resolveProgramPath(name, nullptr);
}
#endif

// Directory for screenshots and logs kept after a test:
// $TOLVANE_E2E_ARTIFACTS, else ./e2e-artifacts (ctest runs tests in the build
// directory). Created on first use.
std::string artifactDir();

// A new folder of the test's own, $TMPDIR/PREFIX-XXXXXX (/tmp without
// TMPDIR), mode 0700: the run as an ordinary user gives the tests a TMPDIR
// of their own. Throws std::runtime_error when it cannot be made.
std::string makeTempDir(const std::string& prefix);

// As makeTempDir, for a folder that another user must reach (a copy of the
// programs, a socket, a runtime folder given to them): $TMPDIR may be one
// only its owner may enter (libpam-tmpdir makes /tmp/user/0, 0700, for
// root), so the folder is made there only if everyone may pass through
// each folder on the way, else in /tmp. The folder itself is 0700 too; the
// test opens it to the other user as it needs.
std::string makeTempDirOthersCanReach(const std::string& prefix);

// ---------------------------------------------------------------------------
// Processes

struct ProcessOptions {
  std::map<std::string, std::string> setEnv;  // added to / overriding the environment
  std::vector<std::string> unsetEnv;          // removed from the environment
  std::optional<uid_t> uid;                   // run as this user (needs root) ...
  std::optional<gid_t> gid;                   // ... and group; supplementary groups = {gid}
  std::string workDir;                        // chdir here before exec (empty: inherit)
  std::string stdoutPath;                     // empty: a private temporary file
  std::string stderrPath;                     // empty: a private temporary file
  std::vector<int> inheritFds;                // extra fds the child keeps open
  bool dieWithParent = true;                  // PR_SET_PDEATHSIG(SIGKILL) in the child
};

// A child process started with fork/exec as the leader of its own process
// group, so that everything it forks (SDL's message-box helper, for one) can
// be killed with it. The child is not reaped until destruction (waitid with
// WNOWAIT), so its pid and process-group id cannot be reused while this
// object lives. The destructor sends SIGKILL to the whole group and reaps.
class Process {
 public:
  // argv[0] is the program: a path, or a name looked up in $PATH.
  // Throws std::runtime_error when the program cannot be executed.
  explicit Process(std::vector<std::string> argv, ProcessOptions options = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // Waits up to `timeout` (scaled) for the process to end. Returns its wait
  // status (use WIFEXITED & co., or the helpers below), or nullopt if it is
  // still running.
  std::optional<int> wait(Millis timeout);
  bool running();                       // not yet ended (polls once)
  std::optional<int> status() const { return status_; }
  std::optional<int> exitCode() const;  // set when it ended by exit()
  std::optional<int> termSignal() const;  // set when a signal ended it
  std::string describeStatus() const;   // "running", "exit 0", "signal 9 (Killed)"

  void terminate();                // SIGTERM to the process
  void signal(int sig);            // any signal to the process
  void killGroup();                // SIGKILL to the whole process group

  std::string stdoutText() const;  // what it wrote so far
  std::string stderrText() const;
  const std::string& stdoutPath() const { return stdoutPath_; }
  const std::string& stderrPath() const { return stderrPath_; }

 private:
  bool poll();

  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<int> status_;
  std::string stdoutPath_, stderrPath_;
  std::vector<std::string> tempFiles_;
};

// ---------------------------------------------------------------------------
// Xvfb

// A private Xvfb on a free display number: a random one from 200 up (never
// the :0, :1, :99 that other scripts assume), tried again on a clash; Xvfb's
// own lock file and socket settle who owns it, so parallel test processes
// never share a server. The constructor returns once the server accepts
// connections (-displayfd tells when); the destructor stops it (SIGTERM,
// then SIGKILL).
class XvfbServer {
 public:
  // `extraArgs` go to Xvfb after the usual ones (e.g. "-nolisten", "local":
  // its socket file only, no name in the abstract namespace).
  explicit XvfbServer(int width = 1280, int height = 1024, int depth = 24, std::vector<std::string> extraArgs = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  int number() const { return number_; }
  pid_t pid() const { return process_->pid(); }
  std::string log() const { return process_->stderrText(); }
  // Ends the server now (SIGTERM: it closes every client's connection);
  // true once it has exited.
  bool stop();

 private:
  std::unique_ptr<Process> process_;
  std::string display_;
  int number_ = -1;
};

// ---------------------------------------------------------------------------
// Images

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};
std::string toString(const Rect& r);  // "640x480+258+192"

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3, rows top to bottom

  bool empty() const { return width <= 0 || height <= 0; }
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
  // Pixels whose brightest channel is above `threshold`.
  long countBrighter(int threshold) const;
  // Bounding box of those pixels; nullopt when there are none.
  std::optional<Rect> brightBounds(int threshold) const;
  // Fraction (0..1) of pixels where some channel differs by more than
  // `tolerance`. Images of different size differ completely (1.0).
  double fractionDiffering(const Image& other, int tolerance = 0) const;
  // libpng, 8-bit RGB. Both throw std::runtime_error on failure.
  void writePng(const std::string& path) const;
  static Image readPng(const std::string& path);
};

// ---------------------------------------------------------------------------
// X11

struct WindowInfo {
  WindowId id = 0;
  bool mapped = false;          // map_state == IsViewable
  std::string title;            // _NET_WM_NAME, else WM_NAME, as UTF-8
  std::optional<long> pid;      // _NET_WM_PID
  std::string wmInstance;       // WM_CLASS res_name
  std::string wmClass;          // WM_CLASS res_class
};

struct CursorInfo {
  int width = 0, height = 0;
  long visiblePixels = 0;       // pixels with non-zero alpha
};

// A connection to an X display. Errors from requests on windows that vanish
// while we look at them are recorded, not fatal (Xlib's default would exit).
class XDisplay {
 public:
  // `name` empty: $DISPLAY. Retries until `timeout`; throws if it cannot connect.
  explicit XDisplay(const std::string& name = "", Millis timeout = Millis(10000));
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  void* raw() const;            // the Display*, for tests that need plain Xlib
  WindowId root() const;
  int screenWidth() const;
  int screenHeight() const;

  // Every window under the root, depth first, including unmapped ones.
  std::vector<WindowId> allWindows();
  WindowInfo info(WindowId w);
  // Windows (mapped only unless includeUnmapped) for which `pred` holds,
  // in stacking order of the tree walk.
  std::vector<WindowInfo> findWindows(const std::function<bool(const WindowInfo&)>& pred,
                                      bool includeUnmapped = false);
  // First window whose title equals `title` or starts with it.
  std::optional<WindowId> findWindowByTitle(const std::string& titleOrPrefix,
                                            bool includeUnmapped = false);
  // First window whose _NET_WM_PID is `pid`.
  std::optional<WindowId> findWindowByPid(pid_t pid, bool includeUnmapped = false);
  std::optional<WindowId> waitForWindow(const std::string& titleOrPrefix, Millis timeout,
                                        bool includeUnmapped = false);
  std::optional<WindowId> waitForWindow(const std::function<bool(const WindowInfo&)>& pred,
                                        Millis timeout, bool includeUnmapped = false);
  // "0x200006 mapped 640x480+258+192 pid 7042 "FPS: 479"" for each window.
  std::vector<std::string> listTopLevelTitles();

  bool exists(WindowId w);
  std::string title(WindowId w);             // "" when it has none
  std::optional<long> pidOf(WindowId w);
  bool isMapped(WindowId w);
  std::optional<Rect> geometry(WindowId w);  // in root coordinates
  std::vector<std::string> protocols(WindowId w);  // atom names in WM_PROTOCOLS
  // Waits until the title satisfies `pred`; returns the last title seen.
  std::optional<std::string> waitForTitle(WindowId w,
                                          const std::function<bool(const std::string&)>& pred,
                                          Millis timeout);

  // What a click on the title bar's close button makes the window manager
  // send: ClientMessage WM_PROTOCOLS / WM_DELETE_WINDOW.
  void closeLikeUser(WindowId w);
  void resize(WindowId w, int width, int height);
  void move(WindowId w, int x, int y);
  // What a window manager does to iconify: WM_STATE = Iconic and unmap.
  // (XIconifyWindow alone only asks a window manager, and Xvfb has none.)
  void iconify(WindowId w);
  // Map (and raise) again, WM_STATE = Normal.
  void map(WindowId w);
  void unmap(WindowId w);

  // Moves the pointer into the middle of `w`, then reads the cursor image.
  CursorInfo cursorOver(WindowId w);
  CursorInfo cursorNow();
  // True when the cursor shown over `w` has no visible pixel. A snapshot:
  // a program may hide its cursor a moment after mapping the window, so
  // poll it with waitUntil.
  bool cursorHiddenOver(WindowId w);

  // KeyPress + KeyRelease sent to `w` (XSendEvent), e.g. XK_Return = 0xff0d.
  void sendKey(WindowId w, unsigned long keysym);
  void pressReturn(WindowId w) { sendKey(w, 0xff0d); }
  void pressEscape(WindowId w) { sendKey(w, 0xff1b); }

  // What is on screen inside `w` (the root's pixels under the window,
  // clipped to the screen). Throws if the window is gone or off screen.
  Image capture(WindowId w);
  Image captureRoot();
  // Captures repeatedly until `pred` holds for the image; returns the last one.
  Image waitForImage(WindowId w, const std::function<bool(const Image&)>& pred,
                     Millis timeout);

  void sync();
  // Lets processes of `uid` on this machine connect too (the X server's
  // "localuser" access rule), where the server checks who connects.
  void allowLocalUser(uid_t uid);
  // Number of X errors seen since the last call (and the last error code).
  int takeErrors(int* lastCode = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvane::xh
