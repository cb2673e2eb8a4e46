// The long checks that do not fit the normal test run:
//
//   tolvane-long-checks memcheck [seconds]   each program ~10 s under
//                                            valgrind memcheck
//   tolvane-long-checks soak [seconds]       each program 60 s; resident
//                                            size must stay flat
//
// Both run the real programs in a private Xvfb and close them as a user
// would. The exit status is 0 when every check passed.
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

// Starts `argv`, waits for the program's window (found by its caption), lets
// `during` run, then closes the window like a user. Returns the exit status.
int RunAndClose(XDisplay& x, const std::string& display, const std::vector<std::string>& argv,
                const std::function<bool(Process&, WindowId)>& during, bool* ok) {
  ProcessOptions options;
  options.setEnv["DISPLAY"] = display;
  Process process(argv, options);
  auto window = x.waitForWindow(
      [](const WindowInfo& w) { return w.mapped && (w.title == "Brellow" || w.title.rfind("FPS: ", 0) == 0); },
      Millis(120000));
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
    std::string caption;
    const int code = RunAndClose(x, display, argv, [&](Process&, WindowId window) {
      Sleep(seconds * 1000);
      caption = x.title(window);
      return true;
    }, &ok);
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
    if (code != 0 || caption.rfind("FPS: ", 0) != 0) ok = false;
  }
  return ok;
}

bool Soak(XDisplay& x, const std::string& display, int seconds) {
  bool ok = true;
  for (const char* name : kPrograms) {
    std::printf("%s for %d s, resident size sampled every 5 s after a 5 s warm-up\n", name, seconds);
    std::fflush(stdout);
    long growth = 0;
    const int code = RunAndClose(x, display, {resolveProgramPath(name, TOLVANE_PROGRAM_PATHS)},
                                 [&](Process& process, WindowId window) {
      Sleep(5000);
      const auto first = ResidentKiB(process.pid());
      long last = first.value_or(0), peak = last;
      for (int t = 5; t < seconds; t += 5) {
        Sleep(5000);
        last = ResidentKiB(process.pid()).value_or(last);
        peak = std::max(peak, last);
        std::printf("  %3d s: %ld KiB  (%s)\n", t + 5, last, x.title(window).c_str());
        std::fflush(stdout);
      }
      growth = peak - first.value_or(0);
      std::printf("  growth after the warm-up: %ld KiB (limit 100 KiB)\n", growth);
      return first.has_value() && growth < 100;
    }, &ok);
    std::printf("  exit status %d\n", code);
    if (code != 0) ok = false;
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
