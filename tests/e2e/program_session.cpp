#include "program_session.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale.h>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace tolvane::e2e {

namespace {

// Every locale variable the C library looks at: the programs must not pick
// up the locale of whoever runs the tests.
const char* const kLocaleVariables[] = {
    "LC_ALL",         "LC_CTYPE",   "LC_NUMERIC",   "LC_TIME",     "LC_COLLATE",
    "LC_MONETARY",    "LC_MESSAGES", "LC_PAPER",    "LC_NAME",     "LC_ADDRESS",
    "LC_TELEPHONE",   "LC_MEASUREMENT", "LC_IDENTIFICATION", "LANG", "LANGUAGE"};

std::string appendOption(const char* variable, const std::string& extra, const char* glue) {
  const char* current = std::getenv(variable);
  if (current == nullptr || *current == '\0') return extra;
  return std::string(current) + glue + extra;
}

#if defined(__SANITIZE_ADDRESS__)
// Mesa's software rasteriser for this build's architecture, which libGL
// loads for the X screen and unloads again when the display connection
// closes.
std::string softwareRasteriser() {
  for (std::string dir : {std::string("/usr/lib/") + TOLVANE_E2E_LIBRARY_ARCH + "/dri", std::string("/usr/lib/dri")}) {
    const std::string path = dir + "/swrast_dri.so";
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  return "";
}
#endif

bool worldCanRun(const std::string& path) {
  // Every directory on the way must be searchable by others, and the file
  // readable and executable by them.
  std::string prefix;
  std::stringstream parts(path);
  std::string part;
  std::vector<std::string> dirs;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    prefix += "/" + part;
    dirs.push_back(prefix);
  }
  if (dirs.empty()) return false;
  for (size_t i = 0; i + 1 < dirs.size(); ++i) {
    struct stat st {};
    if (::stat(dirs[i].c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IROTH) && (st.st_mode & S_IXOTH);
}

std::string currentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  return name;
}

std::string tail(const std::string& text, size_t n) {
  return text.size() <= n ? text : "..." + text.substr(text.size() - n);
}

}  // namespace

// ---------------------------------------------------------------------------
// Variants

const Variant& pointsVariant() {
  // 900 vertices, each one pixel, at least a few pixels apart at this size.
  static const Variant v{"tolvane-points", "points", false, 850, 900, 1, 3};
  return v;
}

const Variant& meshVariant() {
  // 60 line strips over the same grid: about 16000 pixels, and the lines
  // across the view run on for dozens of pixels even where the waves bend
  // them (hundreds where the surface is calm).
  static const Variant v{"tolvane-mesh", "mesh", true, 12000, 22000, 50, 640};
  return v;
}

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

std::vector<Variant> bothVariants() { return {pointsVariant(), meshVariant()}; }
std::vector<Variant> oneVariant() { return {meshVariant()}; }

std::string variantName(const ::testing::TestParamInfo<Variant>& info) { return info.param.name; }

// ---------------------------------------------------------------------------
// Environment

void addSanitizerEnvironment(ProcessOptions& options) {
#if defined(__SANITIZE_ADDRESS__)
  // Leak checking stays on; lsan.supp lists what is not ours to fix.
  options.setEnv["LSAN_OPTIONS"] =
      appendOption("LSAN_OPTIONS", std::string("suppressions=") + TOLVANE_E2E_LSAN_SUPPRESSIONS + ":print_suppressions=0", ":");
  // The driver stays loaded until the process ends, so the leak check at
  // exit still sees the driver's own globals, which hold its caches (see
  // lsan.supp). Preloading it puts it before the sanitizer runtime in the
  // library list, which the runtime accepts when told so.
  options.setEnv["ASAN_OPTIONS"] = appendOption("ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0", ":");
  const std::string driver = softwareRasteriser();
  if (!driver.empty()) options.setEnv["LD_PRELOAD"] = appendOption("LD_PRELOAD", driver, " ");
#else
  (void)options;
  (void)appendOption;
#endif
}

ProcessOptions programEnvironment(const std::string& display) {
  ProcessOptions o;
  for (const char* v : kLocaleVariables) o.unsetEnv.push_back(v);
  o.unsetEnv.push_back("WAYLAND_DISPLAY");
  o.unsetEnv.push_back("SDL_VIDEODRIVER");
  o.unsetEnv.push_back("SDL_OPENGL_LIBRARY");
  if (display.empty()) {
    o.unsetEnv.push_back("DISPLAY");
  } else {
    o.setEnv["DISPLAY"] = display;
  }
  addSanitizerEnvironment(o);
  return o;
}

// ---------------------------------------------------------------------------
// Session

Server x11Server() {
  const char* v = std::getenv("TOLVANE_E2E_X_SERVER");
  return v != nullptr && std::strcmp(v, "xwayland") == 0 ? Server::Xwayland : Server::Xvfb;
}

Session::Session(const Variant& variant, Server server, std::vector<std::string> xvfbArgs)
    : variant_(variant), server_(server) {
  if (server == Server::Xvfb) {
    xvfb_ = std::make_unique<XvfbServer>(1280, 1024, 24, std::move(xvfbArgs));
    display_ = xvfb_->display();
  } else {
    WestonOptions options;
    options.xwayland = server == Server::Xwayland;
    if (options.xwayland) {
      // A desktop as the X11 programs meet it there: framed windows that
      // the window manager places, on a screen the size of the Xvfb one.
      options.shell = "desktop-shell.so";
      options.width = 1280;
      options.height = 1024;
    }
    weston_ = std::make_unique<WestonServer>(options);
    display_ = options.xwayland ? weston_->xDisplay() : weston_->socket();
  }
  if (server != Server::Wayland) x_ = std::make_unique<XDisplay>(display_);
}

XDisplay& Session::x() {
  if (!x_) throw std::logic_error("a native Wayland session has no X display");
  return *x_;
}

WestonServer& Session::weston() {
  if (!weston_) throw std::logic_error("an Xvfb session has no compositor");
  return *weston_;
}

::testing::AssertionResult Session::hasClientArea(WindowId w, const Rect& want) {
  const auto got = x().geometry(w);
  if (!got) return ::testing::AssertionFailure() << "the window is gone";
  const bool placed = server_ == Server::Xvfb ? *got == want : got->width == want.width && got->height == want.height;
  if (placed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "client area " << toString(*got) << ", expected "
                                       << (server_ == Server::Xvfb ? toString(want)
                                                                   : std::to_string(want.width) + "x" +
                                                                         std::to_string(want.height) + " anywhere");
}

Session::~Session() {
  program_.reset();  // the whole process group, message-box helper included
  x_.reset();
  if (!privateDir_.empty()) {
    ::unlink((privateDir_ + "/" + variant_.program).c_str());
    ::unlink((privateDir_ + "/lsan.supp").c_str());
    ::rmdir(privateDir_.c_str());
  }
}

void Session::start(const Launch& launch) {
  programFile_ = programPath(variant_.program);
  if (launch.uid && !worldCanRun(programFile_)) {
    // The other user must be able to run it: a private copy, 0755.
    privateDir_ = makeTempDirOthersCanReach("tolvane-e2e-bin");
    ::chmod(privateDir_.c_str(), 0755);
    const std::string copy = privateDir_ + "/" + variant_.program;
    std::ifstream in(programFile_, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
    out.close();
    ::chmod(copy.c_str(), 0755);
    programFile_ = copy;
  }
  ProcessOptions o = programEnvironment(server_ == Server::Wayland ? "" : display_);
  if (weston_) {
    weston_->addClientEnvironment(o);
    if (server_ == Server::Wayland) {
      o.setEnv["SDL_VIDEODRIVER"] = "wayland";
#if defined(__SANITIZE_ADDRESS__)
      // SDL 2.26's Wayland driver leaves its window decoration state
      // (libdecor) and a few blocks of its own behind at exit; the bare SDL
      // twin in bench/ leaks the same, and part of it lies in a module
      // already unloaded, which no suppression can name. So no leak check
      // here; the X11 runs check the program's own code for leaks.
      o.setEnv["ASAN_OPTIONS"] = appendOption("ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0", ":") + ":detect_leaks=0";
#endif
    }
    if (launch.uid) {
      o.setEnv["XDG_RUNTIME_DIR"] = weston_->allowUser(*launch.uid);
      o.setEnv["WAYLAND_DISPLAY"] = weston_->socketPath();
    }
  }
  for (const auto& [k, v] : launch.setEnv) o.setEnv[k] = v;
  for (const auto& k : launch.unsetEnv) {
    o.setEnv.erase(k);
    o.unsetEnv.push_back(k);
  }
  o.uid = launch.uid;
  o.gid = launch.gid;
  // Xwayland, unlike our Xvfb, lets in only the user who started it.
  if (launch.uid && server_ == Server::Xwayland) x_->allowLocalUser(*launch.uid);
#if defined(__SANITIZE_ADDRESS__)
  if (!privateDir_.empty()) {
    // The other user cannot read the suppressions in the build tree either.
    const std::string supp = privateDir_ + "/lsan.supp";
    std::ifstream in(TOLVANE_E2E_LSAN_SUPPRESSIONS, std::ios::binary);
    std::ofstream out(supp, std::ios::binary);
    out << in.rdbuf();
    out.close();
    ::chmod(supp.c_str(), 0644);
    o.setEnv["LSAN_OPTIONS"] = appendOption("LSAN_OPTIONS", "suppressions=" + supp + ":print_suppressions=0", ":");
  }
#endif
  if (launch.uid) o.workDir = "/";
  std::vector<std::string> argv{programFile_};
  if (!launch.shellBefore.empty()) {
    argv = {"/bin/bash", "-c", launch.shellBefore + "\nexec \"$0\" \"$@\"", programFile_};
  }
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  if (launch.ownUserNamespace) argv.insert(argv.begin(), {"/usr/bin/unshare", "--user", "--map-current-user", "--"});
  program_ = std::make_unique<Process>(argv, o);
  answeredPriorityBox_ = false;
  const uid_t user = launch.uid ? *launch.uid : ::geteuid();
  if (launch.answerPriorityBox && user != 0 && (o.setEnv.count("DISPLAY") != 0 || server_ == Server::Wayland))
    answerPriorityBox();
}

void Session::answerPriorityBox() {
  if (server_ == Server::Wayland) {
    // The box (zenity) sets its title before the program shows anything;
    // the program's window titles itself "Brellow".
    waitUntil([&] { return weston_->titleSeen(kPriorityBoxTitle) || weston_->titleSeen("Brellow") || !program_->running(); },
              kStartLimit, Millis(20));
    if (!weston_->titleSeen(kPriorityBoxTitle)) return;
    // OK. The dialog may take the keyboard a moment before it takes keys,
    // so OK again while nothing new has shown up (the program's window, or
    // a next box: that one is not for us to answer).
    const size_t before = weston_->titles().size();
    for (int tries = 0; tries < 20 && program_->running() && weston_->titles().size() == before; ++tries) {
      weston_->pressReturn();
      waitUntil([&] { return weston_->titles().size() != before || !program_->running(); }, Millis(500));
    }
    answeredPriorityBox_ = true;
    return;
  }
  // The box comes before the program makes its first window; once a window
  // of its own exists (shown or not), no box is coming.
  std::optional<WindowId> box;
  waitUntil(
      [&] {
        auto boxes = messageBoxes(kPriorityBoxTitle);
        if (!boxes.empty()) box = boxes.front();
        return box.has_value() || !ownWindows(true).empty() || !program_->running();
      },
      kStartLimit, Millis(20));
  if (!box) return;
  x_->pressReturn(*box);
  answeredPriorityBox_ = true;
  waitUntil([&] { return messageBoxes(kPriorityBoxTitle).empty() || !program_->running(); }, kQuickLimit);
}

void Session::killDisplay() {
  x_.reset();
  if (!xvfb_) {
    weston_->kill();
  } else if (!xvfb_->stop()) {
    throw std::runtime_error("Xvfb " + display_ + " did not end");
  }
}

bool runsAsRoot() { return ::geteuid() == 0; }

Launch asOrdinaryUser(Launch launch) {
  if (runsAsRoot()) {
    launch.uid = kNobody;
    launch.gid = kNobody;
  }
  return launch;
}

std::vector<WindowInfo> Session::ownWindows(bool includeUnmapped) {
  const pid_t pid = program_->pid();
  return x_->findWindows([pid](const WindowInfo& w) { return w.pid && *w.pid == pid; },
                         includeUnmapped);
}

std::optional<WindowInfo> Session::mainWindow(bool includeUnmapped) {
  for (auto& w : ownWindows(includeUnmapped))
    if (!w.title.empty() && w.title != "Form1") return w;
  return std::nullopt;
}

std::optional<WindowId> Session::waitMainWindowMapped(Millis timeout) {
  std::optional<WindowId> id;
  waitUntil(
      [&] {
        if (auto w = mainWindow(false)) id = w->id;
        return id.has_value() || !program_->running();
      },
      timeout, Millis(10));
  return id;
}

Image Session::waitForSurface(WindowId w) {
  const Variant& v = variant();
  // The picture expectSurfacePicture asks for: the ripple spread to the
  // rim (no straight run longer than the waves leave), the surface whole.
  const auto spread = [&v](const Image& i) {
    const long bright = i.countBrighter(128);
    const int run = longestBrightRun(i, 128);
    const auto bounds = i.brightBounds(128);
    return bright >= v.minBright && bright <= v.maxBright && run >= v.minLongestRun && run <= v.maxLongestRun &&
           bounds && bounds->width >= 480 && bounds->height >= 150;
  };
  const auto drawn = [](const Image& i) { return i.countBrighter(128) > 0; };
  x().waitForImage(w, drawn, kStartLimit);
  return x().waitForImage(w, spread, kRippleSpread + kQuickLimit);
}

Image Session::waitForDrawn(WindowId w) {
  return x().waitForImage(w, [](const Image& i) { return i.countBrighter(128) > 0; }, kReportLimit);
}

std::optional<WindowId> Session::dialogWindow() {
  for (auto& w : ownWindows(true))
    if (w.title == "Form1") return w.id;
  return std::nullopt;
}

std::vector<WindowId> Session::messageBoxes(const std::string& title) {
  std::vector<WindowId> out;
  const pid_t pid = program_->pid();
  for (auto& w : x_->findWindows([&](const WindowInfo& i) {
         return i.title == title && !(i.pid && *i.pid == pid);
       }))
    out.push_back(w.id);
  return out;
}

std::optional<WindowId> Session::waitMessageBox(const std::string& title, Millis timeout) {
  std::optional<WindowId> id;
  waitUntil(
      [&] {
        auto boxes = messageBoxes(title);
        if (!boxes.empty()) id = boxes.front();
        return id.has_value() || !program_->running();
      },
      timeout, Millis(20));
  return id;
}

::testing::AssertionResult Session::endsWithStatus(int code, Millis timeout) {
  if (!program_->wait(timeout)) {
    return ::testing::AssertionFailure()
           << variant_.program << " still running " << scaled(timeout).count()
           << " ms after it was asked to end" << report();
  }
  if (program_->exitCode() != code) {
    return ::testing::AssertionFailure() << variant_.program << " ended with "
                                         << program_->describeStatus() << ", expected exit "
                                         << code << report();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::endsOnRequest(Millis timeout) {
  if (auto ended = endsWithStatus(0, timeout); !ended) return ended;
  if (program_->stderrText().find(" ms after the request to end; ending now") != std::string::npos) {
    return ::testing::AssertionFailure() << variant_.program << " was ended by its deadline, not by the request"
                                         << report();
  }
  return ::testing::AssertionSuccess();
}

namespace {

// Where each thread of a process that should have ended is: its state and
// the kernel function it sleeps in (/proc/PID/task/TID/stat and wchan), and
// the children it has started (a message box's helper, say).
std::string describeWaits(pid_t pid) {
  std::string s;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return s;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = dir + "/" + e->d_name;
    std::string comm, stat, wchan, children;
    std::getline(std::ifstream(task + "/comm"), comm);
    std::getline(std::ifstream(task + "/stat"), stat);
    std::getline(std::ifstream(task + "/wchan"), wchan);
    std::getline(std::ifstream(task + "/children"), children);
    const auto close = stat.rfind(')');
    const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    s += "\n    thread " + std::string(e->d_name) + " " + comm + ": state " + state + ", waits in " +
         (wchan.empty() || wchan == "0" ? std::string("-") : wchan) +
         (children.empty() ? "" : ", children " + children);
  }
  ::closedir(d);
  return s;
}

// What of a display server's log bears on a failure: its complaints and
// the test-seat module's and Xwayland's own lines, the last 40 of them,
// without the start-up's dump of its renderer's extensions and settings.
// The whole log goes beside the test's pictures, and the excerpt says where.
std::string serverLogExcerpt(const std::string& log, const std::string& server) {
  static const char* const kWords[] = {"error", "fail",   "warn",    "fatal", "crash",     "abort",
                                       "signal", "denied", "cannot", "could not", "unable", "lost",
                                       "disconnect", "killed", "exited", "test-seat", "xwayland", "xserver"};
  std::vector<std::string> kept;
  size_t lines = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    ++lines;
    // An indented line continues the one before: weston's lists of its
    // renderer's extensions.
    if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* w : kWords)
      if (lower.find(w) != std::string::npos) {
        kept.push_back(line);
        break;
      }
  }
  const std::string path = artifactDir() + "/" + currentTestName() + "-" + server + ".log";
  std::ofstream(path, std::ios::binary) << log;
  const size_t from = kept.size() > 40 ? kept.size() - 40 : 0;
  std::string s = " (" + std::to_string(kept.size() - from) + " of its " + std::to_string(lines) +
                  " lines; the whole log: " + path + "):";
  for (size_t i = from; i < kept.size(); ++i) s += "\n    " + kept[i];
  return s;
}

}  // namespace

std::string Session::report() {
  std::string s = "\n  program: " + (program_ ? program_->describeStatus() : "not started");
  if (program_ && !program_->status()) s += describeWaits(program_->pid());
  if (answeredPriorityBox_) s += " (its priority box was answered with OK at start)";
  if (x_) {
    try {
      s += "\n  windows on " + display_ + ":";
      for (auto& line : x_->listTopLevelTitles()) s += "\n    " + line;
    } catch (const std::exception& e) {
      s += std::string(" (cannot list: ") + e.what() + ")";
    }
  } else if (server_ != Server::Wayland) {
    s += "\n  display " + display_ + " killed";
  }
  if (weston_) {
    s += "\n  titles set on weston:";
    for (const auto& t : weston_->titles()) s += "\n    client " + t.client + ": \"" + t.title + "\"";
    s += "\n  weston's log" + serverLogExcerpt(weston_->log(), "weston");
  }
  if (program_) {
    const std::string err = program_->stderrText();
    if (!err.empty()) s += "\n  stderr:\n" + tail(err, 6000);
  }
  return s;
}

std::string Session::save(const Image& image, const std::string& what) {
  const std::string path = artifactDir() + "/" + currentTestName() + "-" + what + ".png";
  image.writePng(path);
  return path;
}

// ---------------------------------------------------------------------------
// Helpers

bool isRateCaption(const std::string& title, char separator) {
  // "FPS: " digits, then optionally the separator and more digits.
  const std::string prefix = "FPS: ";
  if (title.rfind(prefix, 0) != 0) return false;
  size_t i = prefix.size();
  const size_t intStart = i;
  while (i < title.size() && std::isdigit(static_cast<unsigned char>(title[i]))) ++i;
  if (i == intStart) return false;
  if (i == title.size()) return true;
  if (title[i] != separator) return false;
  const size_t fracStart = ++i;
  while (i < title.size() && std::isdigit(static_cast<unsigned char>(title[i]))) ++i;
  return i > fracStart && i == title.size();
}

bool hasFraction(const std::string& caption) {
  return caption.find_first_of(".,") != std::string::npos;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

namespace {

// Field 19 of a /proc stat file.
std::optional<int> niceInStat(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::stringstream rest(line.substr(close + 2));
  // Fields after the command: state(3) ... priority(18) nice(19).
  std::string field;
  for (int n = 3; n <= 19 && rest >> field; ++n)
    if (n == 19) return std::stoi(field);
  return std::nullopt;
}

}  // namespace

std::optional<int> niceOf(pid_t pid) { return niceInStat("/proc/" + std::to_string(pid) + "/stat"); }

std::vector<ThreadNice> threadNices(pid_t pid) {
  std::vector<ThreadNice> out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    ThreadNice t;
    t.tid = e->d_name;
    std::ifstream comm(dir + "/" + t.tid + "/comm");
    std::getline(comm, t.name);
    t.nice = niceInStat(dir + "/" + t.tid + "/stat");
    out.push_back(t);
  }
  ::closedir(d);
  return out;
}

std::string describeThreads(const std::vector<ThreadNice>& threads) {
  std::string s;
  for (const auto& t : threads)
    s += "\n    " + t.tid + " " + t.name + " nice " + (t.nice ? std::to_string(*t.nice) : "?");
  return s;
}

std::optional<uid_t> uidOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Uid:", 0) == 0) return static_cast<uid_t>(std::stoul(line.substr(4)));
  }
  return std::nullopt;
}

bool localeInstalled(const char* name) {
  locale_t l = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (l == static_cast<locale_t>(0)) return false;
  ::freelocale(l);
  return true;
}

CursorInfo cursorAt(XDisplay& x, int rootX, int rootY) {
  Display* d = static_cast<Display*>(x.raw());
  XWarpPointer(d, 0, x.root(), 0, 0, 0, 0, rootX, rootY);
  x.sync();
  return x.cursorNow();
}

long countNonBlackOutside(const Image& image, const Rect& area) {
  long n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)
        continue;
      const uint8_t* p = image.at(x, y);
      if (p[0] || p[1] || p[2]) ++n;
    }
  return n;
}

long countNeitherBlackNorWhite(const Image& image, int whiteAtLeast) {
  long n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.at(x, y);
      const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
      if (hi > 0 && lo < whiteAtLeast) ++n;
    }
  return n;
}

int longestBrightRun(const Image& image, int threshold) {
  int best = 0;
  for (int y = 0; y < image.height; ++y) {
    int run = 0;
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.at(x, y);
      run = std::max({p[0], p[1], p[2]}) > threshold ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

void expectSurfacePicture(const Image& image, const Variant& v, const std::string& path) {
  SCOPED_TRACE("picture " + path);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  const long bright = image.countBrighter(128);
  EXPECT_GE(bright, v.minBright);
  EXPECT_LE(bright, v.maxBright);
  const int run = longestBrightRun(image, 128);
  EXPECT_GE(run, v.minLongestRun);
  EXPECT_LE(run, v.maxLongestRun);
  const auto bounds = image.brightBounds(128);
  ASSERT_TRUE(bounds);
  EXPECT_TRUE(inside(*bounds, kSurfaceArea)) << "bright pixels in " << toString(*bounds);
  // The surface fills most of that area: it is seen whole.
  EXPECT_GE(bounds->width, 480) << toString(*bounds);
  EXPECT_GE(bounds->height, 150) << toString(*bounds);
  // White on black, nothing else anywhere, nothing at all outside the area.
  EXPECT_EQ(countNeitherBlackNorWhite(image), 0);
  EXPECT_EQ(countNonBlackOutside(image, kSurfaceArea), 0);
}

Rect expectedBounds(const Rect& at640x480, int w, int h) {
  const double s = h / 480.0;
  auto map = [s](double v, double centre, double newCentre) { return newCentre + (v - centre) * s; };
  const double x0 = map(at640x480.x, 320, w / 2.0), x1 = map(at640x480.x + at640x480.width, 320, w / 2.0);
  const double y0 = map(at640x480.y, 240, h / 2.0), y1 = map(at640x480.y + at640x480.height, 240, h / 2.0);
  return Rect{int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1 - x0)), int(std::lround(y1 - y0))};
}

bool near(const Rect& got, const Rect& want, int tolX, int tolY) {
  return std::abs(got.x - want.x) <= tolX && std::abs(got.x + got.width - want.x - want.width) <= tolX &&
         std::abs(got.y - want.y) <= tolY && std::abs(got.y + got.height - want.y - want.height) <= tolY;
}

Image crop(const Image& image, const Rect& area) {
  Image out;
  const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
  const int x1 = std::min(area.x + area.width, image.width), y1 = std::min(area.y + area.height, image.height);
  if (x1 <= x0 || y1 <= y0) return out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.rgb.reserve(size_t(out.width) * out.height * 3);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = image.rgb.data() + (size_t(y) * image.width + x0) * 3;
    out.rgb.insert(out.rgb.end(), row, row + size_t(out.width) * 3);
  }
  return out;
}

std::optional<WindowId> expectRefusedPriorityThenStart(Session& s, const std::string& context) {
  XDisplay& x = s.x();
  const auto box = s.waitMessageBox(kPriorityBoxTitle);
  EXPECT_TRUE(box) << "no box titled \"" << kPriorityBoxTitle << "\"" << s.report() << context;
  if (!box) return std::nullopt;
  EXPECT_EQ(niceOf(s.program().pid()), 0) << "the priority was raised after all" << context;
  // The box blocks the start-up: no window of the program is mapped while
  // it is up (watched for a moment).
  EXPECT_FALSE(waitUntil(
      [&] { return !s.ownWindows(false).empty() || x.findWindowByTitle("Brellow").has_value(); }, Millis(300)))
      << "a window is mapped while the box is up" << s.report() << context;
  EXPECT_TRUE(x.isMapped(*box));
  // The box is drawn a moment after it is mapped.
  const Image shot = x.waitForImage(*box, [](const Image& i) { return bool(showsText(i)); }, kQuickLimit);
  EXPECT_TRUE(showsText(shot)) << s.save(shot, "box");
  s.save(shot, "box");
  // The cursor the program hides is the one over its own windows; over the
  // box, which SDL's helper process owns, X shows that process's cursor, so
  // the hidden cursor cannot be seen before the main window exists.

  x.pressReturn(*box);
  const auto main = s.waitMainWindowMapped();
  EXPECT_TRUE(main) << "no main window after OK" << s.report() << context;
  if (!main) return std::nullopt;
  EXPECT_TRUE(waitUntil([&] { return s.messageBoxes(kPriorityBoxTitle).empty(); }, kQuickLimit))
      << "the box is still there" << s.report() << context;
  EXPECT_TRUE(s.hasClientArea(*main, kMainClient));
  EXPECT_TRUE(waitUntil([&] { return x.cursorHiddenOver(*main); }, kQuickLimit));
  EXPECT_TRUE(x.waitForTitle(*main, [](const std::string& t) { return t.rfind("FPS: ", 0) == 0; }, kReportLimit))
      << s.report() << context;
  return main;
}

::testing::AssertionResult showsText(const Image& box) {
  // SDL's box: its text at the top, the OK button below it. Look above the
  // button only: the upper 45 %.
  long light = 0, dark = 0, area = 0;
  for (int y = 0; y < box.height * 45 / 100; ++y)
    for (int x = 0; x < box.width; ++x) {
      const uint8_t* p = box.at(x, y);
      const int hi = std::max({p[0], p[1], p[2]});
      ++area;
      if (hi > 150) ++light;
      if (hi < 100) ++dark;
    }
  // Even ":-)~ hrc == NULL" in the box's small font lights well over 100 pixels.
  if (light >= 60 && dark >= area / 2) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the text area of the " << box.width << "x" << box.height
                                       << " box has " << light << " light and " << dark
                                       << " dark pixels of " << area
                                       << ": no text drawn on a dark background";
}

}  // namespace tolvane::e2e
