// The README's way to run a program without a display: tools/run.sh starts
// a private X server, runs the program for a few seconds, photographs its
// window and closes it.
#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

class RunScript : public ::testing::TestWithParam<Variant> {};

TEST_P(RunScript, HeadlessRunSavesAScreenshotOfTheSurface) {
  const Variant& v = GetParam();
  ProcessOptions o = programEnvironment("");  // no display: the headless path
  const std::string script = std::string(TOLVANE_SOURCE_DIR) + "/tools/run.sh";
  const std::string build = TOLVANE_BINARY_DIR;
  const std::time_t started = std::time(nullptr);
  Process run({"bash", script, v.name, build}, o);
  ASSERT_TRUE(run.wait(Millis(120000))) << "tools/run.sh still running\n" << run.stdoutText() << run.stderrText();
  const std::string out = run.stdoutText();
  EXPECT_EQ(run.exitCode(), 0) << run.describeStatus() << "\nstdout:\n" << out << "\nstderr:\n" << run.stderrText();

  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("screenshot: (\\S+\\.png)")))
      << "no screenshot path in\n" << out;
  const std::string png = m[1];
  EXPECT_EQ(png, build + "/screenshot-" + v.name + ".png");
  struct stat st {};
  ASSERT_EQ(::stat(png.c_str(), &st), 0) << png << " does not exist";
  EXPECT_GE(st.st_mtime + 1, started) << png << " is left over from an earlier run";

  const Image image = Image::readPng(png);
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  const long bright = image.countBrighter(128);
  EXPECT_GE(bright, v.minBright) << png;
  EXPECT_LE(bright, v.maxBright) << png;
  EXPECT_GE(longestBrightRun(image, 128), v.minLongestRun) << png;
}

INSTANTIATE_TEST_SUITE_P(Programs, RunScript, ::testing::ValuesIn(bothVariants()), variantName);

}  // namespace
}  // namespace tolvane::e2e
