// tolvane-xwin: small window chores on $DISPLAY, for scripts that run the
// programs without a person in front of them (tools/run.sh, the Wine checks).
#include "xharness.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tolvane::xh;

namespace {

// Runs one window command per call: main strips the leading options, checks the command and its
// argument count, then opens the display. Except for list and drag, which need no window, the
// selector text becomes a list of alternatives, each a list of conditions, and waitForWindow tests
// windows against them through matches until one fits or the time runs out. The command then acts
// on that window's id. Results go to stdout and complaints to stderr, so a script can read the
// output and tell the outcomes apart by exit status.
const char* const kUsage = R"(usage: tolvane-xwin [--unmapped] [--timeout S] COMMAND [WINDOW] [ARGS]

commands (on the display in $DISPLAY):
  wait  WINDOW [TIMEOUT_S]  wait until such a window is mapped (with --unmapped:
                            until it exists), print its id
  shot  WINDOW OUT.png      save what the window shows as a PNG, print its path
  bright WINDOW [LEVEL]     print how many of the window's pixels are brighter
                            than LEVEL (0..255, default 200), of how many, and
                            their bounds: "N TOTAL WxH+X+Y" (bounds "-" if none)
  close WINDOW              ask the window to close, as its close button does
                            (WM_PROTOCOLS / WM_DELETE_WINDOW)
  title WINDOW              print the window's title (UTF-8)
  ok    WINDOW              press Return in the window, as a user answers a
                            message box with one OK button
  geometry WINDOW           print the window's place on the screen: WxH+X+Y
  children WINDOW           print each child window, "0xN WxH+X+Y" with X, Y
                            from the window's corner, in stacking order
  list                      list the top-level windows
  drag start X Y            move the pointer to X, Y and press button 1
  drag to X Y               move the pointer to X, Y (the button stays down)
  drag end                  release button 1

WINDOW is one or more alternatives separated by '|', each one condition or
several joined by '&' that must all hold; the first mapped window that
matches any alternative is taken:
  pid:N        its _NET_WM_PID is N
  class:NAME   its WM_CLASS instance or class is NAME
  id:0xN       exactly that window (a bare 0xN works too)
  title:TEXT   its title starts with TEXT
  TEXT         the same
e.g.  tolvane-xwin wait 'pid:4711|Brellow|FPS: ' 30
      tolvane-xwin --unmapped geometry 'class:tolvane-mesh.exe&Brellow'

The pointer of drag is the X server's (XTEST): it stays where it is, and the
button stays pressed, between one call and the next, as when a user holds
it.

options:
  --unmapped   also consider windows that are not mapped
  --timeout S  how long the other commands wait for the window (default 5 s;
               wait: 30 s unless TIMEOUT_S is given)

exit status: 0 done, 1 no such window (in time), 2 usage, 3 other failure
)";

// Pid and Id conditions compare number, Class and Title conditions compare text; the other field
// plays no part in the match.
struct Condition {
  enum Kind { Pid, Class, Id, Title } kind;
  std::string text;
  unsigned long number = 0;
};
using Alternative = std::vector<Condition>;  // all must hold

bool parseNumber(const std::string& s, unsigned long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it on success, so a stale ERANGE would
  // reject a good number.
  errno = 0;
  out = std::strtoul(s.c_str(), &end, 0);
  // The whole string must be consumed: "12ab" stops at 'a' and is refused, while base 0 lets
  // "0x1f" through as 31.
  return errno == 0 && end && *end == '\0';
}

// Splits `text` at each `separator`.
std::vector<std::string> split(const std::string& text, char separator) {
  // The result has at least one part, even for empty text, and adjacent separators yield empty
  // parts: "a||b" gives "a", "", "b".
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Starts out as a title condition holding the whole part, which a recognised prefix then
// overrides, so plain text needs no case of its own. The selector serves only the error message.
// Example: "0x1a" becomes an Id condition with number 26.
Condition parseCondition(const std::string& part, const std::string& selector) {
  Condition a{Condition::Title, part};
  auto starts = [&](const char* p) { return part.rfind(p, 0) == 0; };
  if (starts("pid:")) {
    a.kind = Condition::Pid;
    if (!parseNumber(part.substr(4), a.number)) throw std::invalid_argument("bad pid in '" + part + "'");
  } else if (starts("class:")) {
    a.kind = Condition::Class;
    a.text = part.substr(6);
  } else if (starts("id:") || starts("0x")) {
    a.kind = Condition::Id;
    if (!parseNumber(starts("id:") ? part.substr(3) : part, a.number))
      throw std::invalid_argument("bad window id in '" + part + "'");
  } else if (starts("title:")) {
    // The explicit prefix lets a title be matched that itself looks like another kind:
    // "title:pid:7" looks for titles starting with "pid:7".
    a.text = part.substr(6);
  }
  // An empty text is a prefix of every title and would match any window; this also catches stray
  // separators, as in "a||b".
  if (a.kind == Condition::Title && a.text.empty())
    throw std::invalid_argument("empty title in '" + selector + "'");
  return a;
}

// Splitting at '|' before '&' makes '&' bind tighter: "A&B|C" becomes {A, B} and {C}. There is no
// escape, so neither character can be part of a title text.
std::vector<Alternative> parseSelector(const std::string& selector) {
  std::vector<Alternative> alts;
  for (const auto& alternative : split(selector, '|')) {
    Alternative a;
    for (const auto& part : split(alternative, '&')) a.push_back(parseCondition(part, selector));
    alts.push_back(a);
  }
  return alts;
}

bool holds(const Condition& c, const WindowInfo& w) {
  switch (c.kind) {
    case Condition::Pid:
      // A window that carries no pid fails the condition, whatever number was asked for.
      return w.pid && static_cast<unsigned long>(*w.pid) == c.number;
    case Condition::Class:
      return w.wmInstance == c.text || w.wmClass == c.text;
    case Condition::Id:
      return w.id == c.number;
    case Condition::Title:
      return w.title.rfind(c.text, 0) == 0;
  }
  return false;
}

// An alternative without conditions would match every window; parseSelector produces none, because
// split returns at least one part.
bool matches(const std::vector<Alternative>& alts, const WindowInfo& w) {
  for (const auto& a : alts) {
    bool all = true;
    for (const auto& c : a) all = all && holds(c, w);
    if (all) return true;
  }
  return false;
}

// Each child of `w`: "0xN WxH+X+Y", X and Y from w's corner.
std::vector<std::string> childGeometries(Display* d, Window w) {
  std::vector<std::string> out;
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return out;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a;
    // A child can disappear between the tree query and this request; skipping it keeps unset
    // attributes out of the output.
    if (!XGetWindowAttributes(d, children[i], &a)) continue;
    char line[96];
    // The plus signs are literal, so a child 3 pixels left of the corner prints as "+-3".
    std::snprintf(line, sizeof line, "0x%lx %dx%d+%d+%d", static_cast<unsigned long>(children[i]),
                  a.width, a.height, a.x, a.y);
    out.push_back(line);
  }
  // Xlib allocates the array and the caller must free it; it is null when the window has no
  // children.
  if (children) XFree(children);
  return out;
}

// drag start|to X Y, drag end: the X server's own pointer and button 1.
int drag(XDisplay& x, const std::vector<std::string>& args) {
  Display* d = static_cast<Display*>(x.raw());
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor))
    throw std::runtime_error("the X server has no XTEST extension");
  const std::string& step = args[1];
  if (step == "start" || step == "to") {
    // Screen -1 means the screen the pointer is on, and CurrentTime, being zero, means no delay.
    // main has already checked that both coordinates are present.
    XTestFakeMotionEvent(d, -1, std::stoi(args[2]), std::stoi(args[3]), CurrentTime);
    if (step == "start") {
      // Waits until the server has processed the motion, so the press is sent only once the
      // pointer is in place.
      XSync(d, False);
      XTestFakeButtonEvent(d, 1, True, CurrentTime);
    }
  } else {
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
  }
  // Flushes Xlib's request buffer and waits for the server, so the next call of the tool finds the
  // pointer and button in their new state.
  XSync(d, False);
  return 0;
}

std::string hexId(WindowId w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(w));
  return buf;
}

std::string displayName() {
  const char* d = std::getenv("DISPLAY");
  // Treats an unset variable like an empty one; building a std::string from a null pointer is
  // undefined.
  return d ? d : "";
}

// Returns the usage status so that main can report and leave in a single return statement.
int usage(const std::string& why) {
  std::cerr << "tolvane-xwin: " << why << "\n"
            << "usage: tolvane-xwin [--unmapped] [--timeout S] wait|shot|close|title|ok|bright|geometry|children|list|drag ...\n"
            << "       tolvane-xwin --help for more\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool unmapped = false;
  std::optional<double> timeoutOption;
  // Options count only before the command. Each one handled is erased, so args[0] is the next
  // option or, at the end, the command.
  while (!args.empty() && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (args[0] == "--unmapped") {
      unmapped = true;
      args.erase(args.begin());
    } else if (args[0] == "--timeout" && args.size() >= 2) {
      char* end = nullptr;
      double t = std::strtod(args[1].c_str(), &end);
      if (!end || *end || t < 0) return usage("bad --timeout '" + args[1] + "'");
      timeoutOption = t;
      args.erase(args.begin(), args.begin() + 2);
    } else {
      return usage("unknown option '" + args[0] + "'");
    }
  }
  if (args.empty()) return usage("no command");
  const std::string command = args[0];

  // Both limits include the command word itself: wait takes 2 to 3, for the command, the window
  // and an optional timeout.
  std::size_t wantArgs = 0, maxArgs = 0;
  if (command == "list") {
    wantArgs = maxArgs = 1;
  } else if (command == "wait") {
    wantArgs = 2, maxArgs = 3;
  } else if (command == "shot") {
    wantArgs = maxArgs = 3;
  } else if (command == "close" || command == "title" || command == "ok" || command == "geometry" ||
             command == "children") {
    wantArgs = maxArgs = 2;
  } else if (command == "drag") {
    const bool end = args.size() == 2 && args[1] == "end";
    const bool move = args.size() == 4 && (args[1] == "start" || args[1] == "to");
    unsigned long coordinate = 0;
    // Checks the full shape of a drag here, since drag() indexes args without looking at their
    // number. The parsed coordinate is discarded; drag() converts the text again.
    if (!end && !(move && parseNumber(args[2], coordinate) && parseNumber(args[3], coordinate)))
      return usage("drag start X Y, drag to X Y or drag end");
    wantArgs = 2, maxArgs = 4;
  } else if (command == "bright") {
    wantArgs = 2, maxArgs = 3;
  } else {
    return usage("unknown command '" + command + "'");
  }
  if (args.size() < wantArgs || args.size() > maxArgs)
    return usage("wrong number of arguments for " + command);

  unsigned long level = 200;
  // Without a LEVEL argument the first tests fail, so nothing is parsed and level keeps its
  // default.
  if (command == "bright" && args.size() == 3 && (!parseNumber(args[2], level) || level > 255))
    return usage("bad brightness level '" + args[2] + "'");

  if (displayName().empty()) {
    std::cerr << "tolvane-xwin: DISPLAY is not set\n";
    return 3;
  }

  try {
    XDisplay x("", Millis(2000));

    if (command == "list") {
      for (auto& line : x.listTopLevelTitles()) std::cout << line << "\n";
      return 0;
    }
    // Must come before the selector is parsed, because args[1] is a drag step here and not a
    // window.
    if (command == "drag") return drag(x, args);

    std::vector<Alternative> alts;
    // Caught separately so that a malformed selector ends with status 2; the outer handler would
    // turn it into 3.
    try {
      alts = parseSelector(args[1]);
    } catch (const std::invalid_argument& e) {
      return usage(e.what());
    }

    // The most specific timeout wins: "--timeout 10 wait W 3" waits 3 seconds, without the
    // trailing 3 it waits 10, and without either 30.
    double seconds = timeoutOption.value_or(command == "wait" ? 30.0 : 5.0);
    if (command == "wait" && args.size() == 3) {
      char* end = nullptr;
      seconds = std::strtod(args[2].c_str(), &end);
      if (!end || *end || seconds < 0) return usage("bad timeout '" + args[2] + "'");
    }
    // Seconds become whole milliseconds, with any remainder cut off: 0.5 gives 500.
    auto w = x.waitForWindow([&](const WindowInfo& i) { return matches(alts, i); },
                             Millis(static_cast<long long>(seconds * 1000)), unmapped);
    if (!w) {
      std::cerr << "tolvane-xwin: no " << (unmapped ? "" : "mapped ")
                << "window matches '" << args[1] << "' on " << displayName() << " after "
                << seconds << " s; windows there:\n";
      for (auto& line : x.listTopLevelTitles()) std::cerr << "  " << line << "\n";
      return 1;
    }

    if (command == "wait") {
      std::cout << hexId(*w) << "\n";
    } else if (command == "title") {
      std::cout << x.title(*w) << "\n";
    } else if (command == "geometry") {
      const auto g = x.geometry(*w);
      // The window was there when it matched but may have closed since, which leaves no geometry
      // to print.
      if (!g) throw std::runtime_error("window " + hexId(*w) + " is gone");
      std::cout << toString(*g) << "\n";
    } else if (command == "children") {
      for (auto& line : childGeometries(static_cast<Display*>(x.raw()), *w)) std::cout << line << "\n";
    } else if (command == "close") {
      x.closeLikeUser(*w);
    } else if (command == "bright") {
      const Image img = x.capture(*w);
      const int threshold = static_cast<int>(level);
      const auto bounds = img.brightBounds(threshold);
      // The total is multiplied as long, so a large image does not overflow int.
      std::cout << img.countBrighter(threshold) << " " << long(img.width) * img.height << " "
                << (bounds ? toString(*bounds) : "-") << "\n";
    } else if (command == "ok") {
      x.pressReturn(*w);
      x.sync();
    } else if (command == "shot") {
      std::string path = args[2];
      if (path.empty()) return usage("empty output path");
      Image img = x.capture(*w);
      img.writePng(path);
      // Prints an absolute path, so a caller in another directory can still find the file:
      // "out.png" written from /tmp prints as "/tmp/out.png". If getcwd fails, the path is printed
      // as given.
      if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
      }
      std::cout << path << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tolvane-xwin: " << e.what() << "\n";
    return 3;
  }
}
