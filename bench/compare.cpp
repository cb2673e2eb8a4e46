// Frame rate and start-up of each program against its bare twin.
//
//   tolvane-compare [--rounds N] [--seconds S]
//
// Under a private Xvfb it runs, for each variant, the program and its bare
// twin in turn (A B B A A B ...) for N rounds of S seconds each. The frame rate
// of both is read from their captions ("FPS: ..."), polled the same way;
// each run's rate is the mean of its reports after the first. Start-up is the time from exec to the first frame seen
// on the screen, polled the same way for both. Prints the ratios
// program / bare as min, median and max.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "xharness.h"

using namespace tolvane::xh;

namespace {

struct Run {
  double fps = 0;        // mean of the reports after the first
  double startupMs = 0;  // exec to first frame on screen
  int reports = 0;
};

double Number(const std::string& text) {
  std::string copy = text;
  std::replace(copy.begin(), copy.end(), ',', '.');
  return std::strtod(copy.c_str(), nullptr);
}

Run Measure(XDisplay& x, const std::string& display, const std::string& program, int seconds) {
  ProcessOptions options;
  options.setEnv["DISPLAY"] = display;
  options.setEnv["LC_ALL"] = "C";
  const auto start = Clock::now();
  Process process({program}, options);
  Run run;
  std::optional<WindowId> window;
  waitUntil([&] {
    window = x.findWindowByPid(process.pid());
    return window.has_value() && x.isMapped(*window);
  }, Millis(20000), Millis(1));
  if (!window) throw std::runtime_error(program + ": no window");
  // The first frame: the flat grid, white on black.
  // Polled as often as a capture allows (a few ms), so the figure is not
  // rounded to a coarse polling step.
  Image first;
  waitUntil([&] {
    first = x.capture(*window);
    return first.countBrighter(128) > 200;
  }, Millis(20000), Millis(0));
  run.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (first.countBrighter(128) <= 200) throw std::runtime_error(program + ": nothing drawn");

  std::vector<double> reports;
  std::string lastTitle;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    const std::string title = x.title(*window);
    if (title != lastTitle && title.rfind("FPS: ", 0) == 0) reports.push_back(Number(title.substr(5)));
    lastTitle = title;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  x.closeLikeUser(*window);
  process.wait(Millis(10000));
  if (reports.size() < 2) throw std::runtime_error(program + ": too few frame-rate reports");
  double sum = 0;
  for (std::size_t i = 1; i < reports.size(); ++i) sum += reports[i];
  run.reports = static_cast<int>(reports.size()) - 1;
  run.fps = sum / run.reports;
  return run;
}

struct Stats {
  double min, median, max;
};

Stats Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  int seconds = 9;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--seconds S]\n", argv[0]);
      return 2;
    }
  }
  if (rounds < 1 || seconds < 5) {
    std::fprintf(stderr, "compare: at least 1 round of at least 5 seconds\n");
    return 2;
  }
  try {
    XvfbServer server;
    XDisplay x(server.display());
    std::printf("%d rounds of %d s per run, A B B A ..., on Xvfb %s\n\n", rounds, seconds, server.display().c_str());
    std::printf("%-8s %-10s %12s %12s %8s %12s %12s %8s\n", "variant", "round", "fps", "bare fps", "ratio",
                "start ms", "bare ms", "ratio");
    for (const char* variant : {"points", "mesh"}) {
      const std::string program = resolveProgramPath(std::string("tolvane-") + variant, TOLVANE_PROGRAM_PATHS);
      const std::string bare = resolveProgramPath(std::string("tolvane-bare-") + variant, TOLVANE_PROGRAM_PATHS);
      std::vector<double> fpsRatios, startRatios;
      for (int r = 1; r <= rounds; ++r) {
        // A B, then B A: a machine that speeds up or slows down over the
        // run favours neither side.
        Run a, b;
        if (r % 2 == 1) {
          a = Measure(x, server.display(), program, seconds);
          b = Measure(x, server.display(), bare, seconds);
        } else {
          b = Measure(x, server.display(), bare, seconds);
          a = Measure(x, server.display(), program, seconds);
        }
        fpsRatios.push_back(a.fps / b.fps);
        startRatios.push_back(a.startupMs / b.startupMs);
        std::printf("%-8s %-10d %12.1f %12.1f %8.3f %12.1f %12.1f %8.3f\n", variant, r, a.fps, b.fps,
                    fpsRatios.back(), a.startupMs, b.startupMs, startRatios.back());
        std::fflush(stdout);
      }
      const Stats f = Summarise(fpsRatios), s = Summarise(startRatios);
      std::printf("%-8s frame rate ratio  min %.3f  median %.3f  max %.3f\n", variant, f.min, f.median, f.max);
      std::printf("%-8s start-up ratio    min %.3f  median %.3f  max %.3f\n\n", variant, s.min, s.median, s.max);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "compare: %s\n", error.what());
    return 1;
  }
  return 0;
}
