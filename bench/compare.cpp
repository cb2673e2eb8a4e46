// Frame rate and start-up of each program against its bare twin.
//
//   tolvane-compare [--rounds N] [--seconds S] [--side-by-side] [--twin]
//                   [--variant points|mesh]
//
// In turn (the default): under one private Xvfb it runs, for each variant,
// the program and its bare twin one after the other (A B B A A B ...), N
// rounds of S seconds each.
//
// --side-by-side: both at the same time, each on its own private Xvfb, the
// displays swapped every round (A on the first and B on the second, then
// the other way round), so that both sides see the same machine at the same
// moment: a busy machine slows both alike. Two programs on one X server
// would not be a fair pair: their windows overlap.
//
// --twin: the bare twin against itself, measured the same way: what the
// measurement gives for two equal programs.
//
// The frame rate of both is read from their captions ("FPS: ..."), polled
// the same way; each run's rate is the mean of its reports after the first.
// Start-up is the time from exec to the first frame seen on the screen,
// polled the same way for both. The CPU time per frame is that of all the
// process's threads (llvmpipe's included) over the sampled seconds, divided
// by the frames drawn in them: on a busy machine it moves less than the
// frame rate. Prints the ratios A / B (program / bare) as min, median and
// max.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "xharness.h"

using namespace tolvane::xh;

namespace {

struct Run {
  double fps = 0;        // mean of the reports after the first
  double startupMs = 0;  // exec to first frame on screen
  int reports = 0;
  double cpuUsPerFrame = 0;  // CPU time of all its threads while sampled, per frame
};

// User and system CPU time of a process, all its threads, in seconds.
double CpuSeconds(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return 0;
  char buffer[1024] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  // Fields after the command's closing parenthesis: state is field 3,
  // utime 14 and stime 15.
  const char* p = std::strrchr(buffer, ')');
  if (p == nullptr) return 0;
  unsigned long long utime = 0, stime = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Number(const std::string& text) {
  std::string copy = text;
  std::replace(copy.begin(), copy.end(), ',', '.');
  return std::strtod(copy.c_str(), nullptr);
}

// One program on one display, from exec to its close.
class Side {
 public:
  Side(XDisplay& x, const std::string& display, const std::string& program) : x_(x), program_(program) {
    ProcessOptions options;
    options.setEnv["DISPLAY"] = display;
    options.setEnv["LC_ALL"] = "C";
    start_ = Clock::now();
    process_ = std::make_unique<Process>(std::vector<std::string>{program}, options);
  }

  // Waits for the first frame on the screen: the flat grid, white on black.
  // Polled as often as a capture allows (a few ms), so the figure is not
  // rounded to a coarse polling step.
  void WaitFirstFrame() {
    waitUntil([&] {
      window_ = x_.findWindowByPid(process_->pid());
      return window_.has_value() && x_.isMapped(*window_);
    }, Millis(20000), Millis(1));
    if (!window_) throw std::runtime_error(program_ + ": no window");
    Image first;
    waitUntil([&] {
      first = x_.capture(*window_);
      return first.countBrighter(128) > 200;
    }, Millis(20000), Millis(0));
    run_.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    if (first.countBrighter(128) <= 200) throw std::runtime_error(program_ + ": nothing drawn");
  }

  void BeginSampling() {
    cpuStart_ = CpuSeconds(process_->pid());
    sampleStart_ = Clock::now();
  }
  void EndSampling() {
    cpu_ = CpuSeconds(process_->pid()) - cpuStart_;
    sampled_ = std::chrono::duration<double>(Clock::now() - sampleStart_).count();
  }

  // One look at the caption: a new frame-rate report is kept.
  void Poll() {
    const std::string title = x_.title(*window_);
    if (title != lastTitle_ && title.rfind("FPS: ", 0) == 0) reports_.push_back(Number(title.substr(5)));
    lastTitle_ = title;
  }

  Run Finish() {
    x_.closeLikeUser(*window_);
    process_->wait(Millis(10000));
    if (reports_.size() < 2) throw std::runtime_error(program_ + ": too few frame-rate reports");
    double sum = 0;
    for (std::size_t i = 1; i < reports_.size(); ++i) sum += reports_[i];
    run_.reports = static_cast<int>(reports_.size()) - 1;
    run_.fps = sum / run_.reports;
    run_.cpuUsPerFrame = 1e6 * cpu_ / (run_.fps * sampled_);
    return run_;
  }

 private:
  XDisplay& x_;
  std::string program_;
  Clock::time_point start_;
  std::unique_ptr<Process> process_;
  std::optional<WindowId> window_;
  std::vector<double> reports_;
  std::string lastTitle_;
  Run run_;
  double cpuStart_ = 0, cpu_ = 0, sampled_ = 0;
  Clock::time_point sampleStart_;
};

void Sample(const std::vector<Side*>& sides, int seconds) {
  for (Side* s : sides) s->BeginSampling();
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    for (Side* s : sides) s->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (Side* s : sides) s->EndSampling();
}

Run MeasureAlone(XDisplay& x, const std::string& display, const std::string& program, int seconds) {
  Side side(x, display, program);
  side.WaitFirstFrame();
  Sample({&side}, seconds);
  return side.Finish();
}

// Both at once, each on its own display; the first frames are awaited
// before sampling starts for either.
std::pair<Run, Run> MeasureSideBySide(XDisplay& xa, const std::string& da, const std::string& a, XDisplay& xb,
                                      const std::string& db, const std::string& b, int seconds) {
  Side sa(xa, da, a);
  Side sb(xb, db, b);
  sa.WaitFirstFrame();
  sb.WaitFirstFrame();
  Sample({&sa, &sb}, seconds);
  Run ra = sa.Finish();
  Run rb = sb.Finish();
  return {ra, rb};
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
  bool sideBySide = false, twin = false;
  std::vector<std::string> variants = {"points", "mesh"};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--side-by-side") == 0) sideBySide = true;
    else if (std::strcmp(argv[i], "--twin") == 0) twin = true;
    else if (std::strcmp(argv[i], "--variant") == 0 && i + 1 < argc &&
             (std::strcmp(argv[i + 1], "points") == 0 || std::strcmp(argv[i + 1], "mesh") == 0))
      variants = {argv[++i]};
    else {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--seconds S] [--side-by-side] [--twin] [--variant points|mesh]\n",
                   argv[0]);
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
    std::unique_ptr<XvfbServer> server2;
    std::unique_ptr<XDisplay> x2;
    if (sideBySide) {
      server2 = std::make_unique<XvfbServer>();
      x2 = std::make_unique<XDisplay>(server2->display());
      std::printf("%d rounds of %d s, side by side on Xvfb %s and %s, displays swapped every round\n", rounds,
                  seconds, server.display().c_str(), server2->display().c_str());
    } else {
      std::printf("%d rounds of %d s per run, A B B A ..., on Xvfb %s\n", rounds, seconds,
                  server.display().c_str());
    }
    std::printf("A: %s, B: the bare twin\n\n", twin ? "the bare twin as well" : "the program");
    std::printf("%-8s %-6s %10s %10s %7s %11s %11s %7s %10s %10s %7s\n", "variant", "round", "A fps", "B fps",
                "ratio", "A start ms", "B start ms", "ratio", "A cpu us/f", "B cpu us/f", "ratio");
    for (const std::string& variant : variants) {
      const std::string bare = resolveProgramPath("tolvane-bare-" + variant, TOLVANE_PROGRAM_PATHS);
      const std::string program =
          twin ? bare : resolveProgramPath("tolvane-" + variant, TOLVANE_PROGRAM_PATHS);
      std::vector<double> fpsRatios, startRatios, cpuRatios;
      for (int r = 1; r <= rounds; ++r) {
        Run a, b;
        if (sideBySide) {
          // A on the first display in odd rounds, on the second in even ones.
          if (r % 2 == 1) {
            std::tie(a, b) = MeasureSideBySide(x, server.display(), program, *x2, server2->display(), bare, seconds);
          } else {
            std::tie(b, a) = MeasureSideBySide(x, server.display(), bare, *x2, server2->display(), program, seconds);
          }
        } else if (r % 2 == 1) {
          // A B, then B A: a machine that speeds up or slows down over the
          // run favours neither side.
          a = MeasureAlone(x, server.display(), program, seconds);
          b = MeasureAlone(x, server.display(), bare, seconds);
        } else {
          b = MeasureAlone(x, server.display(), bare, seconds);
          a = MeasureAlone(x, server.display(), program, seconds);
        }
        fpsRatios.push_back(a.fps / b.fps);
        startRatios.push_back(a.startupMs / b.startupMs);
        cpuRatios.push_back(a.cpuUsPerFrame / b.cpuUsPerFrame);
        std::printf("%-8s %-6d %10.1f %10.1f %7.3f %11.1f %11.1f %7.3f %10.0f %10.0f %7.3f\n", variant.c_str(), r,
                    a.fps, b.fps, fpsRatios.back(), a.startupMs, b.startupMs, startRatios.back(), a.cpuUsPerFrame,
                    b.cpuUsPerFrame, cpuRatios.back());
        std::fflush(stdout);
      }
      const Stats f = Summarise(fpsRatios), s = Summarise(startRatios), c = Summarise(cpuRatios);
      std::printf("%-8s frame rate ratio  min %.3f  median %.3f  max %.3f\n", variant.c_str(), f.min, f.median,
                  f.max);
      std::printf("%-8s start-up ratio    min %.3f  median %.3f  max %.3f\n", variant.c_str(), s.min, s.median,
                  s.max);
      std::printf("%-8s CPU/frame ratio   min %.3f  median %.3f  max %.3f\n\n", variant.c_str(), c.min, c.median,
                  c.max);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "compare: %s\n", error.what());
    return 1;
  }
  return 0;
}
