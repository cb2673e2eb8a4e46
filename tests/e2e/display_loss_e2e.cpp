// The display goes away under a running program (the X server killed, a
// logout, an ssh -X link dropped): the program ends at once with status 1
// and says which display it lost, whatever it was doing at the time.
#include <gtest/gtest.h>

#include <iostream>

#include "program_session.h"

namespace tolvane::e2e {
namespace {

enum class Moment { Running, BeforeTheWindow, PriorityBox, ContextBox, Resizing };

struct LossCase {
  std::string name;
  Moment moment;
};

const LossCase kLossCases[] = {
    {"whileRendering", Moment::Running},
    {"atStartBeforeTheWindow", Moment::BeforeTheWindow},
    {"whileThePriorityBoxIsUp", Moment::PriorityBox},
    {"whileTheContextBoxIsUp", Moment::ContextBox},
    {"whileResizing", Moment::Resizing},
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class DisplayLost : public ::testing::TestWithParam<std::tuple<Variant, LossCase>> {};

TEST_P(DisplayLost, EndsAtOnceWithStatusOneNamingTheDisplay) {
  const auto& [v, c] = GetParam();
  Session s(v);
  Launch launch;
  switch (c.moment) {
    case Moment::BeforeTheWindow:
      launch.answerPriorityBox = false;
      break;
    case Moment::PriorityBox:
      launch = asOrdinaryUser();
      launch.answerPriorityBox = false;
      break;
    case Moment::ContextBox:
      launch.setEnv = kNoOpenGl;
      break;
    default:
      break;
  }
  s.start(launch);

  switch (c.moment) {
    case Moment::Running: {
      const auto main = s.waitMainWindowMapped();
      ASSERT_TRUE(main) << s.report();
      // Frames are being drawn: the caption reports a rate.
      ASSERT_TRUE(s.x().waitForTitle(*main, [](const std::string& t) { return t.rfind("FPS: ", 0) == 0; },
                                     kReportLimit))
          << s.report();
      break;
    }
    case Moment::BeforeTheWindow:
      break;
    case Moment::PriorityBox:
      ASSERT_TRUE(s.waitMessageBox(kPriorityBoxTitle)) << s.report();
      break;
    case Moment::ContextBox:
      ASSERT_TRUE(s.waitMessageBox(v.program)) << s.report();
      break;
    case Moment::Resizing: {
      const auto main = s.waitMainWindowMapped();
      ASSERT_TRUE(main) << s.report();
      // A burst of new sizes, each one a resize handler that sets the
      // viewport and draws, still being worked through when the server goes.
      for (int i = 0; i < 40; ++i) s.x().resize(*main, 300 + 10 * i, 200 + 7 * i);
      s.x().sync();
      break;
    }
  }

  const auto killed = Clock::now();
  s.killDisplay();
  ASSERT_TRUE(s.endsWithStatus(1, kPromptEnd));
  const auto ms = std::chrono::duration_cast<Millis>(Clock::now() - killed).count();
  std::cout << v.program << " " << c.name << ": " << s.program().describeStatus() << ", " << ms
            << " ms after the display was killed\n";
  const std::string err = s.program().stderrText();
  EXPECT_NE(err.find("display " + s.display()), std::string::npos) << "stderr:\n" << err;
  if (c.moment != Moment::BeforeTheWindow) {
    EXPECT_NE(err.find("lost the connection to the display " + s.display() + " (the X server went away)"),
              std::string::npos)
        << "stderr:\n" << err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DisplayLost, ::testing::Combine(::testing::ValuesIn(oneVariant()), ::testing::ValuesIn(kLossCases)),
    [](const ::testing::TestParamInfo<DisplayLost::ParamType>& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace tolvane::e2e
