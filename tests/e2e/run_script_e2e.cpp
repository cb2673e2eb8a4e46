// The README's way to run a program without a display: tools/run.sh starts
// a private X server, runs the program for a few seconds, photographs its
// window and closes it. For an ordinary user the system refuses a raised
// priority, and the script answers the program's box about it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

// The sources and the build the script runs from; another copy of them
// (tools/e2e-as-user.sh) says so in the environment.
std::string fromEnvironment(const char* name, const char* builtIn) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : builtIn;
}

std::string sourceDir() { return fromEnvironment("TOLVANE_E2E_SOURCE_DIR", TOLVANE_SOURCE_DIR); }
std::string binaryDir() { return fromEnvironment("TOLVANE_E2E_BINARY_DIR", TOLVANE_BINARY_DIR); }

void copyFile(const std::string& from, const std::string& to, mode_t mode) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  out.close();
  if (!in || !out || ::chmod(to.c_str(), mode) != 0) throw std::runtime_error("cannot copy " + from + " to " + to);
}

// A copy of the script and the programs it runs, owned by `uid`, as that
// user's own clone and build would be, with a temporary folder of its own:
// the TMPDIR of whoever runs the tests may be one only they can write.
class OwnCopy {
 public:
  OwnCopy(const Variant& v, uid_t uid, gid_t gid) {
    root_ = makeTempDirOthersCanReach("tolvane-e2e-run");
    ::chmod(root_.c_str(), 0755);
    for (const char* dir : {"/src", "/src/tools", "/build", "/build/app", "/build/tools", "/tmp"}) ::mkdir((root_ + dir).c_str(), 0755);
    ::chmod((root_ + "/tmp").c_str(), 0700);
    copyFile(sourceDir() + "/tools/run.sh", root_ + "/src/tools/run.sh", 0755);
    copyFile(sourceDir() + "/tools/lib.sh", root_ + "/src/tools/lib.sh", 0644);
    copyFile(programPath(v.program), root_ + "/build/app/" + v.program, 0755);
    copyFile(programPath("tolvane-xwin"), root_ + "/build/tools/tolvane-xwin", 0755);
    const std::string owner = std::to_string(uid) + ":" + std::to_string(gid);
    if (std::system(("chown -R " + owner + " '" + root_ + "'").c_str()) != 0)
      throw std::runtime_error("cannot chown " + root_);
  }
  ~OwnCopy() {
    if (std::system(("rm -rf '" + root_ + "'").c_str()) != 0) ADD_FAILURE() << "cannot remove " << root_;
  }
  std::string source() const { return root_ + "/src"; }
  std::string build() const { return root_ + "/build"; }
  std::string tmp() const { return root_ + "/tmp"; }

 private:
  std::string root_;  // from makeTempDirOthersCanReach
};

// Runs the script headless and checks its screenshot of the surface.
// Returns what the script printed.
std::string runHeadless(const Variant& v, const std::string& source, const std::string& build, const Launch& who) {
  ProcessOptions o = programEnvironment("");  // no display: the headless path
  for (const auto& [k, value] : who.setEnv) o.setEnv[k] = value;
  o.uid = who.uid;
  o.gid = who.gid;
  if (who.uid) o.workDir = "/";
  const std::time_t started = std::time(nullptr);
  Process run({"bash", source + "/tools/run.sh", v.name, build}, o);
  EXPECT_TRUE(run.wait(Millis(120000))) << "tools/run.sh still running\n" << run.stdoutText() << run.stderrText();
  const std::string out = run.stdoutText();
  EXPECT_EQ(run.exitCode(), 0) << run.describeStatus() << "\nstdout:\n" << out << "\nstderr:\n" << run.stderrText();

  std::smatch m;
  if (!std::regex_search(out, m, std::regex("screenshot: (\\S+\\.png)"))) {
    ADD_FAILURE() << "no screenshot path in\n" << out;
    return out;
  }
  const std::string png = m[1];
  EXPECT_EQ(png, build + "/screenshot-" + v.name + ".png");
  struct stat st {};
  if (::stat(png.c_str(), &st) != 0) {
    ADD_FAILURE() << png << " does not exist";
    return out;
  }
  EXPECT_GE(st.st_mtime + 1, started) << png << " is left over from an earlier run";

  const Image image = Image::readPng(png);
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  const long bright = image.countBrighter(128);
  EXPECT_GE(bright, v.minBright) << png;
  EXPECT_LE(bright, v.maxBright) << png;
  EXPECT_GE(longestBrightRun(image, 128), v.minLongestRun) << png;
  return out;
}

const char kBoxAnswered[] = "refused tolvane-";

class RunScript : public ::testing::TestWithParam<Variant> {};

// As whoever runs the tests: root gets its raised priority and no box; an
// ordinary user meets the box, which the script answers.
TEST_P(RunScript, HeadlessRunSavesAScreenshotOfTheSurface) {
  const std::string out = runHeadless(GetParam(), sourceDir(), binaryDir(), Launch{});
  EXPECT_EQ(out.find(kBoxAnswered) != std::string::npos, !runsAsRoot()) << out;
}

TEST_P(RunScript, AnOrdinaryUsersRunAnswersThePriorityBox) {
  if (!runsAsRoot()) GTEST_SKIP() << "needs root to run it as another user (as this user, the test above is this one)";
  const Variant& v = GetParam();
  OwnCopy copy(v, kNobody, kNobody);
  Launch who = asOrdinaryUser();
  who.setEnv["TMPDIR"] = copy.tmp();
  const std::string out = runHeadless(v, copy.source(), copy.build(), who);
  EXPECT_NE(out.find(kBoxAnswered), std::string::npos) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("the box: (\\S+\\.png)"))) << out;
  const Image box = Image::readPng(m[1]);
  EXPECT_TRUE(showsText(box)) << m[1];
}

INSTANTIATE_TEST_SUITE_P(Programs, RunScript, ::testing::ValuesIn(bothVariants()), variantName);

}  // namespace
}  // namespace tolvane::e2e
