// The long checks that do not fit the normal test run:
//
//   tolvane-long-checks memcheck [seconds]   each program ~10 s under
//                                            valgrind memcheck (longer until
//                                            its second frame-rate report)
//   tolvane-long-checks soak [seconds]       each program and its bare twin
//                                            60 s; the program's resident
//                                            size must stay flat
//
// The soak compares with the bare twin (the same GL work from a plain SDL
// loop) because Mesa's llvmpipe grows its own scene memory once, by about
// 1 MiB, some tens of seconds into a run of either. What the program's own
// code adds on top of that must stay under 100 KiB.
//
// Both run the real programs in a private Xvfb and close them as a user
// would, and judge the frame rate the program's caption shows at the end: a
// program that draws less than one frame a second is not running as it
// should, under valgrind or not. The exit status is 0 when every check
// passed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "xharness.h"

using namespace tolvane::xh;

namespace {

const char* const kPrograms[] = {"tolvane-points", "tolvane-mesh"};

std::optional<long> ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return std::nullopt;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The rate in a caption "FPS: 612.103174603175" (the C locale's point);
// false, and why, when there is none or it is below one frame a second.
bool JudgeRate(const std::string& caption) {
  static const std::regex rate("FPS: ([0-9]+(\\.[0-9]+)?(E-?[0-9]+)?)");
  std::smatch m;
  if (!std::regex_match(caption, m, rate)) {
    std::printf("  FAULT: the caption \"%s\" shows no frame rate\n", caption.c_str());
    return false;
  }
  const double fps = std::strtod(m[1].str().c_str(), nullptr);
  if (fps < 1.0) {
    std::printf("  FAULT: %s frames a second, below one\n", m[1].str().c_str());
    return false;
  }
  return true;
}

// Starts `argv`, waits for the program's window (found by its pid), lets
// `during` run, then closes the window like a user. Returns the exit status.
int RunAndClose(XDisplay& x, const std::string& display, const std::vector<std::string>& argv,
                const std::function<bool(Process&, WindowId)>& during, bool* ok) {
  ProcessOptions options;
  options.setEnv["DISPLAY"] = display;
  Process process(argv, options);
  // Under valgrind the pid on the window is still the program's: valgrind
  // runs it in the same process.
  const long pid = process.pid();
  auto window = x.waitForWindow([pid](const WindowInfo& w) { return w.mapped && w.pid == pid; }, Millis(120000));
  if (!window) {
    std::printf("  no window appeared (%s)\n%s", process.describeStatus().c_str(), process.stderrText().c_str());
    *ok = false;
    return -1;
  }
  if (!during(process, *window)) *ok = false;
  x.closeLikeUser(*window);
  auto status = process.wait(Millis(120000));
  if (!status) {
    std::printf("  still running two minutes after its window was closed\n");
    *ok = false;
    return -1;
  }
  return process.exitCode().value_or(-1);
}

bool Memcheck(XDisplay& x, const std::string& display, int seconds) {
  bool ok = true;
  for (const char* name : kPrograms) {
    const std::string log = artifactDir() + "/memcheck-" + name + ".log";
    std::printf("%s under valgrind memcheck for %d s (log: %s)\n", name, seconds, log.c_str());
    std::fflush(stdout);
    const std::vector<std::string> argv = {
        "valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
        "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite", "--keep-debuginfo=yes",
        "--num-callers=40", "--suppressions=" TOLVANE_VALGRIND_SUPPRESSIONS, "--log-file=" + log,
        resolveProgramPath(name, TOLVANE_PROGRAM_PATHS)};
    // The reports, every 2 s. The first one under valgrind covers the first
    // frames, in which llvmpipe compiles its shaders on the emulated CPU
    // (the bare twin's first report is as low), so the run lasts until a
    // second report has come, and the rate judged is the last one.
    std::vector<std::string> reports;
    std::string caption;
    const int code = RunAndClose(x, display, argv, [&](Process&, WindowId window) {
      const auto start = Clock::now();
      const auto due = start + std::chrono::seconds(seconds);
      const auto limit = due + std::chrono::seconds(60);
      while (Clock::now() < limit && (Clock::now() < due || reports.size() < 2)) {
        Sleep(250);
        caption = x.title(window);
        if (caption.rfind("FPS: ", 0) == 0 && (reports.empty() || reports.back() != caption)) reports.push_back(caption);
      }
      return true;
    }, &ok);
    std::string seen;
    for (const auto& r : reports) seen += (seen.empty() ? "\"" : ", \"") + r + "\"";
    std::printf("  reports: %s\n", seen.empty() ? "none" : seen.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The program's own summary is the last one; helper processes that
    // the libraries fork report theirs first.
    const std::string all = text.str();
    const std::regex pattern("ERROR SUMMARY: [0-9]+ errors from [0-9]+ contexts \\(suppressed: [0-9]+ from [0-9]+\\)");
    std::string summary = "no summary";
    for (std::sregex_iterator it(all.begin(), all.end(), pattern), end; it != end; ++it) summary = it->str();
    std::printf("  caption at the end: \"%s\"\n  %s\n  exit status %d\n", caption.c_str(), summary.c_str(), code);
    if (!JudgeRate(reports.empty() ? caption : reports.back()) || code != 0) ok = false;
  }
  return ok;
}

// Resident-size growth of `program` after a 5 s warm-up, sampled every 5 s
// up to `seconds`; -1 when it could not be measured.
long Growth(XDisplay& x, const std::string& display, const std::string& program, int seconds, bool* ok) {
  long growth = -1;
  const int code = RunAndClose(x, display, {program}, [&](Process& process, WindowId window) {
    Sleep(5000);
    const auto first = ResidentKiB(process.pid());
    if (!first) return false;
    long peak = *first;
    std::string caption = x.title(window);
    for (int t = 5; t < seconds; t += 5) {
      Sleep(5000);
      const long now = ResidentKiB(process.pid()).value_or(peak);
      peak = std::max(peak, now);
      caption = x.title(window);
      std::printf("    %3d s: %ld KiB  (%s)\n", t + 5, now, caption.c_str());
      std::fflush(stdout);
    }
    growth = peak - *first;
    // The bare twins write theirs as the programs do.
    return JudgeRate(caption);
  }, ok);
  std::printf("    exit status %d, growth after the warm-up %ld KiB\n", code, growth);
  if (code != 0) *ok = false;
  return growth;
}

bool Soak(XDisplay& x, const std::string& display, int seconds) {
  bool ok = true;
  for (const char* variant : {"points", "mesh"}) {
    const std::string name = std::string("tolvane-") + variant;
    std::printf("%s for %d s\n", name.c_str(), seconds);
    const long program = Growth(x, display, resolveProgramPath(name, TOLVANE_PROGRAM_PATHS), seconds, &ok);
    std::printf("tolvane-bare-%s for %d s\n", variant, seconds);
    const long bare = Growth(x, display, resolveProgramPath(std::string("tolvane-bare-") + variant, TOLVANE_PROGRAM_PATHS),
                             seconds, &ok);
    const long own = program - std::max(bare, 0L);
    std::printf("  %s: %ld KiB beyond the bare twin's growth (limit 100 KiB)\n\n", name.c_str(), own);
    if (program < 0 || own >= 100) ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "memcheck" && mode != "soak") {
    std::fprintf(stderr, "usage: %s memcheck|soak [seconds]\n", argv[0]);
    return 2;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : (mode == "soak" ? 60 : 10);
  try {
    XvfbServer server;
    XDisplay x(server.display());
    const bool ok = mode == "memcheck" ? Memcheck(x, server.display(), seconds) : Soak(x, server.display(), seconds);
    std::printf("%s: %s\n", mode.c_str(), ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", mode.c_str(), error.what());
    return 1;
  }
}
