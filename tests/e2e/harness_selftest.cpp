// Proves the harness against real X programs from x11-apps / x11-utils and
// against windows made here with plain Xlib, before it is trusted to judge
// the tolvane programs.
#include "xharness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace tolvane::xh;

namespace {

constexpr Millis kStart(20000);  // program start-up under a loaded ctest -j
constexpr Millis kQuick(5000);

// A process that has ended and been reaped, or is a zombie, is not running.
bool processRuns(pid_t pid) {
  // The command name in this file stands in parentheses and may itself hold spaces or parentheses,
  // so the last closing one is sought. In "4321 (a) b) Z 1" it is the one after b, and the state
  // letter stands two characters further on: Z, a zombie. A pid that has been reaped has no such
  // file, and the read fails.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Every title starts on a new line, so the result can be streamed straight after a failure
// message; with no windows it is empty.
std::string diagnostics(XDisplay& x) {
  std::string s;
  for (auto& l : x.listTopLevelTitles()) s += "\n  " + l;
  return s;
}

// A top-level window made with plain Xlib, for what x11-apps cannot show:
// given title encodings, _NET_WM_PID, an invisible cursor, staying unmapped.
struct RawWindow {
  // Borrowed from the XDisplay, which must outlive this window: the destructor still sends
  // requests over it and leaves it open.
  Display* dpy;
  Window id;
  // The border width is 0, so the given size is the whole window. XSync returns only once the
  // server has handled the requests, so a test may look at the window straight after construction.
  RawWindow(XDisplay& x, int wx, int wy, int w, int h, bool mapIt)
      : dpy(static_cast<Display*>(x.raw())) {
    id = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), wx, wy, unsigned(w), unsigned(h), 0,
                             BlackPixel(dpy, 0), BlackPixel(dpy, 0));
    if (mapIt) XMapWindow(dpy, id);
    XSync(dpy, False);
  }
  ~RawWindow() {
    XDestroyWindow(dpy, id);
    XSync(dpy, False);
  }
  // n counts items of the given format, not bytes. For format 32 Xlib reads an array of long, even
  // where long has 64 bits, so a caller must not pass an int. An earlier value of the property is
  // replaced.
  void setProperty(const char* name, Atom type, int format, const void* data, int n) {
    XChangeProperty(dpy, id, XInternAtom(dpy, name, False), type, format, PropModeReplace,
                    static_cast<const unsigned char*>(data), n);
    XSync(dpy, False);
  }
  void hideCursor() {
    // The usual blank cursor: 1x1 bitmap with an empty mask.
    char zero = 0;
    // The same one-pixel bitmap serves as shape and as mask. Its only bit is 0, and a pixel whose
    // mask bit is 0 is not drawn, so nothing of the cursor shows whatever its colours.
    Pixmap p = XCreateBitmapFromData(dpy, id, &zero, 1, 1);
    XColor black{};
    Cursor c = XCreatePixmapCursor(dpy, p, p, &black, &black, 0, 0);
    XDefineCursor(dpy, id, c);
    // The server keeps the cursor for as long as a window uses it, so the client can let go of its
    // own handles at once.
    XFreeCursor(dpy, c);
    XFreePixmap(dpy, p);
    XSync(dpy, False);
  }
};

// Every test gets a fresh server of its own, so windows and pointer state cannot carry over from
// one test to the next.
class WithXvfb : public ::testing::Test {
 protected:
  // Must stay declared before x: x connects to this server's display when it is built, and members
  // are destroyed in reverse order, so the connection closes before the server stops.
  XvfbServer server;
  XDisplay x{server.display()};

  // DISPLAY is set for the started program only; the test's own environment stays as it is.
  ProcessOptions onDisplay() {
    ProcessOptions o;
    o.setEnv["DISPLAY"] = server.display();
    return o;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Process

TEST(Process, ReportsHowTheProcessEnded) {
  // Exactly one of code and signal is set in each case, so the checks also show that the other
  // accessor reports nothing.
  struct Case {
    const char* script;
    std::optional<int> code;
    std::optional<int> signal;
  };
  for (const Case& c : {Case{"exit 0", 0, std::nullopt}, Case{"exit 3", 3, std::nullopt},
                        Case{"kill -TERM $$", std::nullopt, SIGTERM},
                        Case{"kill -KILL $$", std::nullopt, SIGKILL}}) {
    SCOPED_TRACE(c.script);
    Process p({"sh", "-c", c.script});
    auto status = p.wait(kQuick);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(p.exitCode(), c.code) << p.describeStatus();
    EXPECT_EQ(p.termSignal(), c.signal) << p.describeStatus();
    // Asking again gives the same answer.
    EXPECT_EQ(p.wait(Millis(0)), status);
  }
}

TEST(Process, CapturesOutputAndAppliesEnvironment) {
  ::setenv("TOLVANE_XH_DROPPED", "still here", 1);
  ProcessOptions o;
  o.setEnv["TOLVANE_XH_ADDED"] = "a b";
  o.unsetEnv = {"TOLVANE_XH_DROPPED"};
  // The shell's ${NAME-unset} gives "unset" only for a variable that does not exist. One that was
  // merely emptied would print [], so this tells removal from blanking. The variable is set in the
  // test first because the child would otherwise inherit it.
  Process p({"sh", "-c",
             "echo \"[$TOLVANE_XH_ADDED][${TOLVANE_XH_DROPPED-unset}]\"; echo oops >&2; exit 0"},
            o);
  ASSERT_TRUE(p.wait(kQuick));
  EXPECT_EQ(p.stdoutText(), "[a b][unset]\n");
  EXPECT_EQ(p.stderrText(), "oops\n");
  ::unsetenv("TOLVANE_XH_DROPPED");
}

TEST(Process, WaitTimesOutAndTerminateEndsIt) {
  Process p({"sleep", "1000"});
  // A wait that runs out of time must leave the process alone: it is still running afterwards and
  // can be waited for again.
  EXPECT_FALSE(p.wait(Millis(200)).has_value());
  EXPECT_TRUE(p.running());
  EXPECT_EQ(p.describeStatus(), "running");
  p.terminate();
  ASSERT_TRUE(p.wait(kQuick).has_value());
  EXPECT_EQ(p.termSignal(), SIGTERM);
}

TEST(Process, LeadsItsOwnGroupAndTakesItAlongWhenDestroyed) {
  pid_t grandchild = 0;
  {
    // The shell prints the pid of its background sleep and then stays in wait, so both processes
    // are alive when the block ends. Without job control the sleep stays in the shell's process
    // group.
    Process p({"sh", "-c", "sleep 1000 & echo $!; wait"});
    EXPECT_EQ(::getpgid(p.pid()), p.pid());
    // Waiting for the newline makes sure the whole number has arrived; a partial read of "12345"
    // could be taken for pid 123.
    ASSERT_TRUE(waitUntil([&] { return p.stdoutText().find('\n') != std::string::npos; }, kQuick));
    grandchild = std::atoi(p.stdoutText().c_str());
    // atoi gives 0 when there are no digits, and getpgid(0) would answer for the test itself.
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(::getpgid(grandchild), p.pid());
    EXPECT_TRUE(processRuns(grandchild));
  }
  // The sleep is not a child of the test and cannot be waited for, so it is polled through /proc.
  // A zombie counts as ended, since its reaping is up to another process.
  EXPECT_TRUE(waitUntil([&] { return !processRuns(grandchild); }, kQuick));
}

TEST(Process, ReportsAProgramThatCannotRun) {
  // The failure to execute has to reach the parent as an exception from the constructor, both for
  // a path with slashes and for a bare name looked up in PATH.
  EXPECT_THROW(Process({"/nonexistent/tolvane-nothing"}), std::runtime_error);
  EXPECT_THROW(Process({"tolvane-no-such-program-in-path"}), std::runtime_error);
}

TEST(Process, RunsAsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing the user needs root";
  ProcessOptions o;
  o.uid = 65534;
  o.gid = 65534;
  o.workDir = "/";
  Process p({"sh", "-c", "id -u; id -g; id -G; pwd"}, o);
  ASSERT_TRUE(p.wait(kQuick));
  EXPECT_EQ(p.exitCode(), 0) << p.stderrText();
  // id -G lists all groups, so a single number there shows that root's supplementary groups were
  // dropped as well as the main one.
  EXPECT_EQ(p.stdoutText(), "65534\n65534\n65534\n/\n");
}

TEST(ProgramPath, EnvironmentThenTableThenBinDir) {
  ::unsetenv("TOLVANE_XH_PROBE_BIN");
  ::unsetenv("TOLVANE_BIN_DIR");
  // The wanted name comes second in the table, so an entry is matched by its name and not by its
  // place. Both variables are cleared beforehand because the caller's environment may hold them.
  EXPECT_EQ(resolveProgramPath("tolvane-xh-probe", "other=/bin/false,tolvane-xh-probe=/bin/true"),
            "/bin/true");
  ::setenv("TOLVANE_XH_PROBE_BIN", "/bin/sh", 1);
  // The variable's name is the program's in capitals, with underscores for dashes and _BIN at the
  // end; it wins over a table entry that would also do.
  EXPECT_EQ(resolveProgramPath("tolvane-xh-probe", "tolvane-xh-probe=/bin/true"), "/bin/sh");
  ::unsetenv("TOLVANE_XH_PROBE_BIN");
  EXPECT_THROW(resolveProgramPath("tolvane-xh-probe", "tolvane-xh-probe=/nonexistent"),
               std::runtime_error);
  ::setenv("TOLVANE_BIN_DIR", "/bin", 1);
  EXPECT_EQ(resolveProgramPath("true", nullptr), "/bin/true");
  ::unsetenv("TOLVANE_BIN_DIR");
  // A program named true is normally found in PATH, so the exception shows that PATH is not
  // consulted as a last resort.
  EXPECT_THROW(resolveProgramPath("true", nullptr), std::runtime_error);
}

// ---------------------------------------------------------------------------
// Xvfb

TEST(Xvfb, ServersSideBySideGetTheirOwnDisplays) {
  std::set<std::string> displays;
  pid_t firstPid;
  {
    XvfbServer a, b;
    firstPid = a.pid();
    displays = {a.display(), b.display()};
    // Equal names would collapse into one element of the set.
    EXPECT_EQ(displays.size(), 2u);
    // Declared after the servers, so that both connections close before the servers stop at the
    // end of the block.
    XDisplay xa(a.display()), xb(b.display());
    for (XDisplay* x : {&xa, &xb}) {
      EXPECT_EQ(x->screenWidth(), 1280);
      EXPECT_EQ(x->screenHeight(), 1024);
    }
    EXPECT_EQ(a.display(), ":" + std::to_string(a.number()));
    // A window on one server is not on the other.
    RawWindow onA(xa, 0, 0, 10, 10, true);
    onA.setProperty("WM_NAME", XA_STRING, 8, "only on a", 9);
    EXPECT_EQ(xa.findWindowByTitle("only on a"), std::optional<WindowId>(onA.id));
    EXPECT_FALSE(xb.findWindowByTitle("only on a"));
  }
  // Stopped, not left behind. (Connecting to its display number again proves
  // nothing: a test running in parallel may have taken the number over.)
  EXPECT_FALSE(processRuns(firstPid));
}

TEST(Xvfb, LostServerThrowsInsteadOfEndingTheTest) {
  // Held by pointer so that the server can be stopped while x is still connected. Xlib's own
  // answer to a lost connection is to exit the process, which would end the whole test binary.
  auto server = std::make_unique<XvfbServer>();
  XDisplay x(server->display());
  EXPECT_NO_THROW(x.sync());
  server.reset();
  EXPECT_THROW(x.allWindows(), std::runtime_error);
}

// ---------------------------------------------------------------------------
// Windows of real X programs

TEST_F(WithXvfb, FindsMeasuresPhotographsAndClosesXlogo) {
  Process logo({"xlogo", "-geometry", "200x150+30+40", "-fg", "white", "-bg", "black"},
               onDisplay());
  auto w = x.waitForWindow("xlogo", kStart);
  ASSERT_TRUE(w) << "no xlogo window:" << diagnostics(x) << "\n" << logo.stderrText();

  EXPECT_TRUE(x.isMapped(*w));
  EXPECT_EQ(x.title(*w), "xlogo");
  // A part of the title is enough to find a window, but a longer text that merely begins with the
  // title is not.
  EXPECT_EQ(x.findWindowByTitle("xlo"), w);
  EXPECT_FALSE(x.findWindowByTitle("xlogo and more"));
  // Geometry is the inside of the window; xlogo's shell has a border.
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(static_cast<Display*>(x.raw()), *w, &attrs));
  const int border = attrs.border_width;
  auto g = x.geometry(*w);
  ASSERT_TRUE(g);
  // The -geometry position is that of the outer corner, border included, so with a border of 1 the
  // inside starts at 31,41. The size does not count the border.
  EXPECT_EQ(*g, (Rect{30 + border, 40 + border, 200, 150})) << toString(*g);
  // xlogo names its window before it sets WM_PROTOCOLS: on a busy machine
  // the title may be there a while before the protocols.
  std::vector<std::string> protocols;
  EXPECT_TRUE(waitUntil(
      [&] {
        protocols = x.protocols(*w);
        return std::find(protocols.begin(), protocols.end(), "WM_DELETE_WINDOW") != protocols.end();
      },
      kStart))
      << "xlogo's WM_PROTOCOLS never named WM_DELETE_WINDOW";
  bool listed = false;
  for (auto& line : x.listTopLevelTitles()) listed |= line.find("\"xlogo\"") != std::string::npos;
  EXPECT_TRUE(listed) << diagnostics(x);

  // White logo on black: some bright pixels, well inside the window.
  Image img = x.waitForImage(*w, [](const Image& i) { return i.countBrighter(128) > 500; }, kStart);
  EXPECT_EQ(img.width, 200);
  EXPECT_EQ(img.height, 150);
  const long bright = img.countBrighter(128);
  EXPECT_GT(bright, 500);
  // Half of the 30000 pixels is 15000. An all-white picture or one with its colours swapped would
  // exceed that, and an all-black one would fail the lower bound.
  EXPECT_LT(bright, 200L * 150 / 2);
  auto box = img.brightBounds(128);
  ASSERT_TRUE(box);
  // The box must span more than half of each side, so a few stray bright pixels in one corner do
  // not pass for the logo. Its coordinates are relative to the window, not to the screen.
  EXPECT_GT(box->width, 100);
  EXPECT_GT(box->height, 75);
  EXPECT_GE(box->x, 0);
  EXPECT_LE(box->x + box->width, 200);

  const std::string png = artifactDir() + "/selftest-xlogo.png";
  img.writePng(png);
  Image back = Image::readPng(png);
  EXPECT_EQ(back.width, img.width);
  EXPECT_EQ(back.height, img.height);
  // Exactly 0: PNG is lossless, so any difference would come from the writing or the reading, such
  // as swapped channels or shifted rows.
  EXPECT_EQ(back.fractionDiffering(img), 0.0);

  x.closeLikeUser(*w);
  ASSERT_TRUE(logo.wait(kStart)) << "xlogo still running after WM_DELETE_WINDOW";
  EXPECT_EQ(logo.exitCode(), 0) << logo.describeStatus();
  // The server removes the window when it notices the closed connection, which may be slightly
  // after the process has ended.
  EXPECT_TRUE(waitUntil([&] { return !x.exists(*w); }, kQuick));
}

TEST_F(WithXvfb, ResizesIconifiesAndMapsAgain) {
  Process logo({"xlogo", "-geometry", "120x100+10+10"}, onDisplay());
  auto w = x.waitForWindow("xlogo", kStart);
  ASSERT_TRUE(w) << diagnostics(x);
  Image before = x.waitForImage(*w, [](const Image& i) { return i.countBrighter(128) > 0; }, kStart);

  x.resize(*w, 300, 220);
  EXPECT_TRUE(waitUntil([&] { auto g = x.geometry(*w); return g && g->width == 300 && g->height == 220; },
                        kQuick));
  // xlogo redraws the logo at the new size.
  Image after = x.waitForImage(
      *w, [&](const Image& i) { return i.width == 300 && i.countBrighter(128) > before.countBrighter(128); },
      kStart);
  EXPECT_EQ(after.width, 300);
  EXPECT_EQ(before.fractionDiffering(after), 1.0);  // different sizes

  x.iconify(*w);
  // Checked without waiting, so iconify must not return before the window is unmapped. Mapping
  // again is polled for below.
  EXPECT_FALSE(x.isMapped(*w));
  EXPECT_FALSE(x.findWindowByTitle("xlogo"));
  EXPECT_EQ(x.findWindowByTitle("xlogo", /*includeUnmapped=*/true), w);
  // An unmapped window has no contents to read, so a capture must fail loudly and not return a
  // blank picture.
  EXPECT_THROW(x.capture(*w), std::runtime_error);
  x.map(*w);
  EXPECT_TRUE(waitUntil([&] { return x.isMapped(*w); }, kQuick));
}

TEST_F(WithXvfb, ReturnSentToAWindowPressesItsDefaultButton) {
  // xmessage exits with the number of the pressed button. The default one gives 4, so neither the
  // other button, 3, nor an ordinary exit with 0 can be mistaken for it.
  Process msg({"xmessage", "-name", "tolvane-probe", "-title", "Probe box", "-buttons",
               "yes:3,no:4", "-default", "no", "Something to confirm"},
              onDisplay());
  auto w = x.waitForWindow("Probe box", kStart);
  ASSERT_TRUE(w) << diagnostics(x) << "\n" << msg.stderrText();
  EXPECT_EQ(x.info(*w).wmInstance, "tolvane-probe");
  // Give it its first exposure before typing, as a user would.
  x.waitForImage(*w, [](const Image& i) { return i.countBrighter(0) > 0; }, kStart);
  x.pressReturn(*w);
  ASSERT_TRUE(msg.wait(kStart)) << "xmessage ignored Return";
  EXPECT_EQ(msg.exitCode(), 4) << msg.describeStatus();
}

// ---------------------------------------------------------------------------
// Cursor

TEST_F(WithXvfb, TellsAVisibleCursorFromAHiddenOne) {
  Process logo({"xlogo", "-geometry", "100x100+500+500"}, onDisplay());
  auto w = x.waitForWindow("xlogo", kStart);
  ASSERT_TRUE(w) << diagnostics(x);
  // It covers 100 to 300 on both axes and xlogo starts at 500, so neither window hides the other.
  RawWindow blank(x, 100, 100, 200, 200, true);
  blank.hideCursor();

  struct Case {
    const char* name;
    WindowId window;
    bool hidden;
  };
  // The visible cursor is asked for again after the hidden one, so an answer left over from the
  // previous window would be noticed.
  for (const Case& c : {Case{"xlogo", *w, false}, Case{"blank cursor", blank.id, true},
                        Case{"xlogo again", *w, false}}) {
    CursorInfo info = x.cursorOver(c.window);
    EXPECT_EQ(x.cursorHiddenOver(c.window), c.hidden) << c.name;
    if (c.hidden) {
      EXPECT_EQ(info.visiblePixels, 0) << c.name;
    } else {
      EXPECT_GT(info.visiblePixels, 0) << c.name << " " << info.width << "x" << info.height;
    }
  }
}

// ---------------------------------------------------------------------------
// Titles, pids, unmapped windows

TEST_F(WithXvfb, ReadsTitlesAsUtf8) {
  struct Case {
    const char* name;
    const char* netWmName;   // nullptr: no _NET_WM_NAME
    std::string wmName;      // raw bytes of WM_NAME
    const char* wmEncoding;  // "STRING" (Latin-1) or "UTF8_STRING"
    std::string expected;
  };
  // In Latin-1 the two escaped bytes are one letter each, while the expected text needs two bytes
  // for each of them. Bytes passed through undecoded would therefore not match.
  for (const Case& c : {Case{"_NET_WM_NAME wins", "FPS: 912", "Brellow", "STRING", "FPS: 912"},
                        Case{"Cyrillic", "Привет, мир", "?", "STRING", "Привет, мир"},
                        Case{"Latin-1 WM_NAME", nullptr, "Gr\xfc\xdf", "STRING", "Grüß"},
                        Case{"UTF-8 WM_NAME", nullptr, "Größe", "UTF8_STRING", "Größe"}}) {
    SCOPED_TRACE(c.name);
    // Destroyed at the end of each round, so the search by title cannot return a window of an
    // earlier case.
    RawWindow win(x, 0, 0, 50, 50, true);
    Display* d = win.dpy;
    win.setProperty("WM_NAME", XInternAtom(d, c.wmEncoding, False), 8, c.wmName.data(),
                    int(c.wmName.size()));
    if (c.netWmName)
      win.setProperty("_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False), 8, c.netWmName,
                      int(std::strlen(c.netWmName)));
    EXPECT_EQ(x.title(win.id), c.expected);
    EXPECT_EQ(x.findWindowByTitle(c.expected), std::optional<WindowId>(win.id));
  }
}

TEST_F(WithXvfb, FindsWindowsByPidAndUnmappedOnesOnRequest) {
  RawWindow shown(x, 0, 0, 64, 48, true);
  RawWindow hidden(x, 0, 0, 64, 48, false);
  // A long because the property is written with format 32. The number need not belong to a real
  // process: it is only stored and compared.
  const long pid = 424242;
  shown.setProperty("_NET_WM_PID", XA_CARDINAL, 32, &pid, 1);
  hidden.setProperty("_NET_WM_PID", XA_CARDINAL, 32, &pid, 1);
  hidden.setProperty("WM_NAME", XA_STRING, 8, "Form1", 5);

  EXPECT_EQ(x.pidOf(shown.id), pid);
  // Both windows carry this pid, but a search leaves unmapped windows out unless asked, so only
  // the shown one can be the answer.
  EXPECT_EQ(x.findWindowByPid(pid), std::optional<WindowId>(shown.id));
  auto both = x.findWindows([&](const WindowInfo& i) { return i.pid == pid; }, true);
  EXPECT_EQ(both.size(), 2u);

  EXPECT_FALSE(x.findWindowByTitle("Form1"));
  EXPECT_EQ(x.findWindowByTitle("Form1", true), std::optional<WindowId>(hidden.id));
  EXPECT_FALSE(x.isMapped(hidden.id));
  EXPECT_TRUE(x.isMapped(shown.id));
  // No value at all for a window without the property, not a pid of 0.
  EXPECT_FALSE(x.pidOf(x.root()).has_value());
}

// ---------------------------------------------------------------------------
// Image helpers

TEST(Image, BrightnessBoundsAndDifferences) {
  Image a;
  a.width = 10;
  a.height = 8;
  a.rgb.assign(10 * 8 * 3, 0);
  // The comparison is strict: a channel value of 0 is not brighter than 0.
  EXPECT_EQ(a.countBrighter(0), 0);
  EXPECT_FALSE(a.brightBounds(0));
  auto set = [](Image& im, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Rows follow each other without padding, three bytes to a pixel: 7,5 starts at (5 * 10 + 7) *
    // 3 = 171.
    uint8_t* p = &im.rgb[(size_t(y) * im.width + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  };
  Image b = a;
  set(b, 2, 1, 255, 255, 255);
  set(b, 7, 5, 0, 0, 200);  // bright in one channel only
  set(b, 4, 4, 40, 40, 40); // dim
  // One channel above the threshold is enough. The blue pixel's average is about 67 and would not
  // count by that measure.
  EXPECT_EQ(b.countBrighter(128), 2);
  EXPECT_EQ(b.countBrighter(30), 3);
  // Both edge pixels belong to the box: columns 2 to 7 make a width of 6, rows 1 to 5 a height of
  // 5.
  EXPECT_EQ(b.brightBounds(128), (Rect{2, 1, 6, 5}));
  EXPECT_DOUBLE_EQ(a.fractionDiffering(b), 3.0 / 80);
  // With a tolerance of 50 the dim pixel, 40 away from black, counts as equal, which leaves two of
  // the 80.
  EXPECT_DOUBLE_EQ(a.fractionDiffering(b, 50), 2.0 / 80);
  EXPECT_DOUBLE_EQ(a.fractionDiffering(a), 0.0);
}
