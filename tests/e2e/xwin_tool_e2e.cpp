// tolvane-xwin as the scripts use it: finding a window by class and title
// together, its place on the screen and its children's, and a drag with the
// X server's own pointer whose button stays down from one call to the next.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

// Runs tolvane-xwin as a separate process against windows and a pointer in a private X server, and
// checks its output, its exit status and what the server itself reports. The tests make windows
// over their own connection, and the tool finds them through the server both share. The server is
// declared before the connection opened on it, so it starts first and is torn down last.
class XwinTool : public ::testing::Test {
 protected:
  XvfbServer server;
  XDisplay x{server.display()};
  Display* dpy = static_cast<Display*>(x.raw());

  // Runs tolvane-xwin ARGS on the test's display; its output, and its exit
  // status in `status`.
  std::string xwin(std::vector<std::string> args, int& status) {
    args.insert(args.begin(), programPath("tolvane-xwin"));
    ProcessOptions o;
    o.setEnv["DISPLAY"] = server.display();
    Process p(args, o);
    EXPECT_TRUE(p.wait(Millis(20000)));
    // A run that yields no exit code gives -1, which no test here expects, so it cannot pass for a
    // success or for a plain "not found".
    status = p.exitCode().value_or(-1);
    return p.stdoutText();
  }
  std::string xwin(std::vector<std::string> args) {
    int status = 0;
    std::string out = xwin(args, status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  // Class and title go together: a null name leaves the window with neither, as for the child that
  // is only listed under its parent.
  Window window(Window parent, int wx, int wy, int w, int h, const char* name) {
    Window id = XCreateSimpleWindow(dpy, parent, wx, wy, unsigned(w), unsigned(h), 0, 0, 0);
    if (name) {
      XStoreName(dpy, id, name);
      XClassHint hint{const_cast<char*>("probe.exe"), const_cast<char*>("Wine")};
      XSetClassHint(dpy, id, &hint);
    }
    XMapWindow(dpy, id);
    // The tool looks over a connection of its own, so the requests must have been carried out by
    // the server, not just queued in this client, before it runs.
    XSync(dpy, False);
    return id;
  }
};

TEST_F(XwinTool, FindsByClassAndTitleAndTellsGeometryAndChildren) {
  const Window top = window(DefaultRootWindow(dpy), 30, 40, 200, 150, "Brellow");
  const Window other = window(DefaultRootWindow(dpy), 300, 40, 100, 100, "Form1");
  const Window child = window(top, 4, 23, 120, 90, nullptr);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(child));

  EXPECT_EQ(xwin({"geometry", "class:probe.exe&Brellow"}), "200x150+30+40\n");
  EXPECT_EQ(xwin({"geometry", "class:probe.exe&Form1"}), "100x100+300+40\n");
  EXPECT_EQ(xwin({"children", "class:probe.exe&Brellow"}), std::string(id) + " 120x90+4+23\n");
  int status = 0;
  xwin({"--timeout", "0.2", "geometry", "class:other.exe&Brellow"}, status);
  EXPECT_EQ(status, 1) << "both conditions must hold";
  XUnmapWindow(dpy, other);
  XSync(dpy, False);
  xwin({"--timeout", "0.2", "geometry", "class:probe.exe&Form1"}, status);
  EXPECT_EQ(status, 1) << "an unmapped window is not taken unless asked";
  EXPECT_EQ(xwin({"--unmapped", "geometry", "class:probe.exe&Form1"}), "100x100+300+40\n");
}

TEST_F(XwinTool, DragHoldsTheButtonBetweenCalls) {
  // Asks the server, not the tool: the position is relative to the root window, and the result is
  // true while button 1 is down.
  auto pointer = [&](int& px, int& py) {
    Window r, c;
    int wx, wy;
    unsigned int mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &r, &c, &px, &py, &wx, &wy, &mask);
    return (mask & Button1Mask) != 0;
  };
  int px = 0, py = 0;
  xwin({"drag", "start", "100", "120"});
  EXPECT_TRUE(pointer(px, py));
  EXPECT_EQ(px, 100);
  EXPECT_EQ(py, 120);
  // The process that pressed the button has ended by now, so the pressed state can only live in
  // the server.
  xwin({"drag", "to", "140", "150"});
  EXPECT_TRUE(pointer(px, py)) << "the button came up between the calls";
  EXPECT_EQ(px, 140);
  EXPECT_EQ(py, 150);
  xwin({"drag", "end"});
  EXPECT_FALSE(pointer(px, py));
  EXPECT_EQ(px, 140);
  int status = 0;
  // The y coordinate is left out: bad usage gives 2, apart from the 1 of a search that finds
  // nothing.
  xwin({"drag", "to", "140"}, status);
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace tolvane::e2e
