// The programs under a floating-point state other than the one their
// surface arithmetic needs, set before they start and changed under them
// while they run: they start, run to the end of the wave and hand GL the
// very heights the surface model computes under the default state, set by
// set, bit for bit.
//
//   - a library built with -Ofast, preloaded: it turns on flush-to-zero and
//     denormals-are-zero as it loads, before the program's main;
//   - tolvane-fp-shim, preloaded: it sets flush-to-zero and
//     denormals-are-zero, or rounding toward zero, at the first glClear and
//     at every 100th after it.
//
// tolvane-draw-dump records the heights at each glDrawElements; the
// reference is tolvane-wave-dump's, in the same format.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

struct Environment {
  const char* name;
  bool fastMathLibrary;  // the -Ofast library preloaded
  const char* shim;      // TOLVANE_FP_SHIM
};

const Environment kEnvironments[] = {
    {"FastMathLibrary", true, "none"},
    {"FlushToZeroDenormalsAreZeroEvery100Frames", false, "ftz-daz"},
    {"RoundingTowardZeroEvery100Frames", false, "toward-zero"},
};

void PrintTo(const Environment& e, std::ostream* os) { *os << e.name; }

// A file the build made, at its built-in path unless $NAME says otherwise
// (tools/e2e-as-user.sh runs the suite from a copy).
std::string BuiltFile(const char* name, const char* builtIn) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : builtIn;
}
std::string FastMathLibrary() { return BuiltFile("TOLVANE_FAST_MATH_LIBRARY", TOLVANE_E2E_FAST_MATH_LIBRARY); }
std::string FpShim() { return BuiltFile("TOLVANE_FP_SHIM_LIBRARY", TOLVANE_E2E_FP_SHIM); }
std::string DrawDump() { return BuiltFile("TOLVANE_DRAW_DUMP_LIBRARY", TOLVANE_E2E_DRAW_DUMP); }
std::string WaveDump() { return BuiltFile("TOLVANE_WAVE_DUMP_BIN", TOLVANE_E2E_WAVE_DUMP); }

// Time for the wave to come to rest: 3906 wave steps of 21 ms at the
// least, with room for a slow machine.
constexpr Millis kRestLimit(240000);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string MakeTempDir() {
  return makeTempDir("tolvane-fp");
}

// Where two recordings of heights (900 per set, 4 bytes each) first differ.
std::string FirstDifference(const std::string& got, const std::string& want) {
  constexpr std::size_t kSet = 900 * 4;
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i] != want[i]) {
      return "set " + std::to_string(i / kSet) + ", vertex " + std::to_string(i % kSet / 4);
    }
  }
  return "sets " + std::to_string(got.size() / kSet) + " against " + std::to_string(want.size() / kSet);
}

struct ShimReport {
  long frames = -1, planted = -1, kept = -1, lost = -1;
  int flushingAtFirst = -1;
};

ShimReport ReadShimReport(const std::string& path) {
  ShimReport r;
  std::istringstream in(ReadFile(path));
  std::string word;
  while (in >> word) {
    if (word == "frames") in >> r.frames;
    else if (word == "planted") in >> r.planted;
    else if (word == "kept") in >> r.kept;
    else if (word == "lost") in >> r.lost;
    else if (word == "flushing-at-first") in >> r.flushingAtFirst;
  }
  return r;
}

class FloatingPointEnvironment : public ::testing::TestWithParam<std::tuple<Variant, Environment>> {};

TEST_P(FloatingPointEnvironment, ProgramRunsAndHandsGlTheExactHeightsToRest) {
  const auto& [v, env] = GetParam();
  const std::string dir = MakeTempDir();
  const std::string reference = dir + "/reference.bin", heights = dir + "/heights.bin",
                    report = dir + "/shim.txt";

  Process waveDump({WaveDump(), reference, dir + "/model.bin"});
  ASSERT_EQ(waveDump.wait(Millis(60000)), std::optional<int>(0)) << waveDump.stderrText();
  const std::string want = ReadFile(reference);
  ASSERT_GT(want.size(), 3000u * 900 * 4) << "the reference has too few sets of heights";

  Session s(v);
  // After whatever the test environment preloads (a sanitized build's
  // driver), in this order: the -Ofast library, the shim, the recorder.
  std::string preload;
  const ProcessOptions base = programEnvironment(s.display());
  if (auto it = base.setEnv.find("LD_PRELOAD"); it != base.setEnv.end()) preload = it->second + " ";
  if (env.fastMathLibrary) preload += FastMathLibrary() + " ";
  preload += FpShim() + " " + DrawDump();
  s.start(Launch::withEnv({{"LD_PRELOAD", preload},
                           {"TOLVANE_FP_SHIM", env.shim},
                           {"TOLVANE_FP_SHIM_REPORT", report},
                           {"TOLVANE_DRAW_DUMP", heights}}));
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << s.report();

  const bool rest = waitUntil([&] { return Exists(heights + ".done") || !s.program().running(); }, kRestLimit,
                              Millis(500)) &&
                    Exists(heights + ".done");
  ASSERT_TRUE(rest) << "the heights did not come to rest (" << dir << ")" << s.report();
  s.x().closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));

  const std::string got = ReadFile(heights);
  EXPECT_TRUE(got == want) << "the heights handed to GL differ from the surface's, first at "
                           << FirstDifference(got, want) << " (" << dir << ")";

  const ShimReport r = ReadShimReport(report);
  RecordProperty("frames", std::to_string(r.frames));
  RecordProperty("planted", std::to_string(r.planted));
  ASSERT_GT(r.frames, 3906) << "no report from the shim: " << ReadFile(report);
  if (env.fastMathLibrary) {
    // The library's state was there when the first frame began, and every
    // frame after it found it again: the program put it back each time.
    EXPECT_EQ(r.flushingAtFirst, 1) << "the -Ofast library did not turn on flush-to-zero";
  } else {
    EXPECT_EQ(r.planted, (r.frames + 99) / 100) << "the shim did not plant its state";
  }
  EXPECT_EQ(r.lost, 0) << "frames that found the state before them gone";
  EXPECT_EQ(r.kept, r.frames - 1);

  if (!HasFailure()) {
    for (const std::string& f : {reference, heights, heights + ".done", report, dir + "/model.bin"})
      std::remove(f.c_str());
    ::rmdir(dir.c_str());
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Variant, Environment>>& info) {
  return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Programs, FloatingPointEnvironment,
                         ::testing::Combine(::testing::ValuesIn(bothVariants()), ::testing::ValuesIn(kEnvironments)),
                         CaseName);

}  // namespace
}  // namespace tolvane::e2e
