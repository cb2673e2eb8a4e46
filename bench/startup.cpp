// The start of each program against its bare twin (bench/bare.cpp, the same
// GL set-up from a plain SDL loop): the time from exec to the first frame,
// step by step, and the steady memory.
//
//   tolvane-startup [--rounds N] [--settle S] [--variant points|mesh]
//
// Each run has a private Xvfb of its own, started for it, and the runs go
// program, twin, twin, program, ... (A B B A), N rounds of each variant, so
// that a machine that speeds up or slows down favours neither. The first
// frame is detected exactly: a timer preloaded into both (first_frame.c)
// notes the moment the first SDL_GL_SwapWindow returns, and the steps
// before it (SDL_Init, SDL_CreateWindow, SDL_GL_CreateContext, SDL_ShowWindow,
// the time the main thread spent joining threads and sleeping). Exec is the
// moment before the harness forks. The steady memory is the resident set
// (VmRSS) S seconds after the first frame. Both sides use the shader cache
// as the user's environment has it; the first round warms it and counts
// like the others.
//
// Prints each round, then the medians, of each side and of the ratios
// A / B (program / twin); a benchmark: it reports, it does not pass or
// fail. The programs can be replaced by others, for a comparison with
// another build: TOLVANE_MESH_BIN, TOLVANE_POINTS_BIN,
// TOLVANE_BARE_MESH_BIN, TOLVANE_BARE_POINTS_BIN.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "xharness.h"

using namespace tolvane::xh;

namespace {

// The steps of the start, in the order they are printed: the time from
// exec to where each begins is not of interest, their durations are.
const char* const kSteps[] = {"SDL_Init", "SDL_CreateWindow", "SDL_GL_CreateContext", "SDL_ShowWindow",
                              "first_swap", "join", "sleep"};

struct Run {
  double firstFrameMs = 0;              // exec to the end of the first swap
  double toFirstSwapMs = 0;             // exec to its beginning
  std::map<std::string, double> stepMs;  // the summed durations of each step
  double rssKb = 0;
};

long long MonotonicNs(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

double RssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
  }
  return 0;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

Run Measure(const std::string& program, const std::string& logDir, int settleSeconds) {
  XvfbServer server;
  const std::string log = logDir + "/first-frame.log";
  ::unlink(log.c_str());
  ProcessOptions options;
  options.setEnv["DISPLAY"] = server.display();
  options.setEnv["LC_ALL"] = "C";
  options.setEnv["LD_PRELOAD"] = TOLVANE_FIRST_FRAME_TIMER;
  options.setEnv["TOLVANE_FIRST_FRAME_LOG"] = log;
  const long long exec = MonotonicNs(std::chrono::steady_clock::now());
  Process process({program}, options);
  if (!waitUntil([&] { return ::access(log.c_str(), R_OK) == 0 || !process.running(); }, Millis(30000),
                 Millis(1)) ||
      ::access(log.c_str(), R_OK) != 0) {
    throw std::runtime_error(program + ": no first frame (" + process.describeStatus() + "): " +
                             process.stderrText());
  }
  // The file is complete once it has its last line.
  Run run;
  std::string text;
  waitUntil([&] {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return text.find("sleep ") != std::string::npos && text.back() == '\n';
  }, Millis(5000), Millis(1));
  std::istringstream lines(text);
  std::string name;
  long long begin = 0, end = 0;
  while (lines >> name >> begin >> end) {
    run.stepMs[name] += (end - begin) / 1e6;
    if (name == "first_swap") {
      run.firstFrameMs = (end - exec) / 1e6;
      run.toFirstSwapMs = (begin - exec) / 1e6;
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
  run.rssKb = RssKb(process.pid());
  process.terminate();
  process.wait(Millis(10000));
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  int settle = 2;
  std::vector<std::string> variants = {"mesh", "points"};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--settle") == 0 && i + 1 < argc) settle = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--variant") == 0 && i + 1 < argc &&
             (std::strcmp(argv[i + 1], "points") == 0 || std::strcmp(argv[i + 1], "mesh") == 0))
      variants = {argv[++i]};
    else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--settle S] [--variant points|mesh]\n", argv[0]);
      return 2;
    }
  }
  if (rounds < 1 || settle < 1) {
    std::fprintf(stderr, "startup: at least 1 round, settled at least 1 s\n");
    return 2;
  }
  try {
    const std::string logDir = makeTempDir("tolvane-startup");
    std::printf("%d rounds, A B B A, each run on a private Xvfb of its own; RSS %d s after the first frame\n",
                rounds, settle);
    std::printf("A: the program, B: its bare twin; load average %s at the start\n\n", LoadAverage().c_str());
    for (const std::string& variant : variants) {
      const std::string program = resolveProgramPath("tolvane-" + variant, TOLVANE_PROGRAM_PATHS);
      const std::string bare = resolveProgramPath("tolvane-bare-" + variant, TOLVANE_PROGRAM_PATHS);
      std::vector<Run> as, bs;
      std::vector<double> frameRatios, rssRatios;
      std::printf("%-7s %-5s %12s %12s %7s %10s %10s %7s\n", variant.c_str(), "round", "A frame ms", "B frame ms",
                  "ratio", "A RSS kB", "B RSS kB", "ratio");
      for (int r = 1; r <= rounds; ++r) {
        Run a, b;
        if (r % 2 == 1) {
          a = Measure(program, logDir, settle);
          b = Measure(bare, logDir, settle);
        } else {
          b = Measure(bare, logDir, settle);
          a = Measure(program, logDir, settle);
        }
        as.push_back(a);
        bs.push_back(b);
        frameRatios.push_back(a.firstFrameMs / b.firstFrameMs);
        rssRatios.push_back(a.rssKb / b.rssKb);
        std::printf("%-7s %-5d %12.1f %12.1f %7.3f %10.0f %10.0f %7.3f\n", variant.c_str(), r, a.firstFrameMs,
                    b.firstFrameMs, frameRatios.back(), a.rssKb, b.rssKb, rssRatios.back());
        std::fflush(stdout);
      }
      auto median = [](const std::vector<Run>& runs, auto field) {
        std::vector<double> v;
        for (const Run& run : runs) v.push_back(field(run));
        return Median(v);
      };
      std::printf("\n%-7s medians of %d rounds          A (program)   B (twin)   A - B\n", variant.c_str(), rounds);
      const auto row = [&](const char* what, auto field) {
        const double ma = median(as, field), mb = median(bs, field);
        std::printf("%-7s %-30s %9.1f %10.1f %7.1f\n", variant.c_str(), what, ma, mb, ma - mb);
      };
      row("exec to the first frame, ms", [](const Run& x) { return x.firstFrameMs; });
      row("exec to the first swap's call", [](const Run& x) { return x.toFirstSwapMs; });
      for (const char* step : kSteps) {
        const std::string label = std::string("  in ") + step + ", ms";
        row(label.c_str(), [step](const Run& x) {
          const auto it = x.stepMs.find(step);
          return it == x.stepMs.end() ? 0.0 : it->second;
        });
      }
      row("  the rest: loading, own code, GL", [](const Run& x) {
        double rest = x.firstFrameMs;
        for (const char* step : kSteps) {
          const auto it = x.stepMs.find(step);
          if (it != x.stepMs.end()) rest -= it->second;
        }
        return rest;
      });
      row("steady RSS, kB", [](const Run& x) { return x.rssKb; });
      std::printf("%-7s ratio A / B, median of the rounds: exec to first frame %.3f, steady RSS %.3f\n\n",
                  variant.c_str(), Median(frameRatios), Median(rssRatios));
      std::fflush(stdout);
    }
    std::printf("load average %s at the end\n", LoadAverage().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup: %s\n", error.what());
    return 1;
  }
  return 0;
}
