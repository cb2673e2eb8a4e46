// A raised priority for an ordinary user, the way a desktop gives one:
// RealtimeKit on the system bus, asked over D-Bus, allowed or refused by
// polkit. The real daemons run on a private bus; see realtime_kit.h.
#include <gtest/gtest.h>

#include <iostream>

#include "program_session.h"
#include "realtime_kit.h"
#include "tests/support/needs.h"

namespace tolvane::e2e {
namespace {

const char kUserName[] = "nobody";

Launch onDesktop(const RealtimeKitDesktop& desktop) {
  Launch l;
  l.uid = kNobody;
  l.gid = kNobody;
  l.setEnv = desktop.environment();
  l.answerPriorityBox = false;
  return l;
}

class RealtimeKit : public ::testing::TestWithParam<Variant> {};

// Where the desktop grants it, the program's GUI thread gets nice -10,
// and no box comes up.
TEST_P(RealtimeKit, GrantsNiceMinusTenWithoutABox) {
  if (auto why = RealtimeKitDesktop::notRoot()) GTEST_SKIP() << *why;
  if (auto why = RealtimeKitDesktop::missing()) TOLVANE_SKIP_UNLESS_CI(*why);
  RealtimeKitDesktop desktop(kUserName, kNobody, kNobody, true);
  Session s(GetParam());
  s.start(onDesktop(desktop));
  const pid_t pid = s.program().pid();

  // A box would block the start-up before the window.
  const auto main = s.waitMainWindowMapped();
  ASSERT_TRUE(main) << "no main window" << s.report() << desktop.report();
  EXPECT_TRUE(s.messageBoxes(kPriorityBoxTitle).empty()) << s.report();
  EXPECT_EQ(uidOf(pid), kNobody);
  EXPECT_EQ(niceOf(pid), -10) << desktop.report();
  const std::string granted = "Successfully made thread " + std::to_string(pid) + " of process " +
                              std::to_string(pid) + " owned by '" + std::to_string(kNobody) +
                              "' high priority at nice level -10";
  EXPECT_NE(desktop.rtkitLog().find(granted), std::string::npos) << desktop.report();

  // The GUI thread, which makes every GL call, is the one raised.
  // RealtimeKit marks it reset-on-fork, so the threads the GL driver starts
  // from it begin at nice 0 (its budget of 25 threads a user could not
  // cover the driver's threads anyway); printed for the record.
  EXPECT_TRUE(s.x().waitForTitle(*main, [](const std::string& t) { return t.rfind("FPS: ", 0) == 0; },
                                 kReportLimit))
      << s.report();
  std::cout << "threads of the program:" << describeThreads(threadNices(pid)) << "\n";

  s.x().closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

// Where polkit refuses (a user with no session at the seat), the box
// says so, and after OK the program starts at its usual priority.
TEST_P(RealtimeKit, RefusedShowsTheBoxThenStartsNormally) {
  if (auto why = RealtimeKitDesktop::notRoot()) GTEST_SKIP() << *why;
  if (auto why = RealtimeKitDesktop::missing()) TOLVANE_SKIP_UNLESS_CI(*why);
  RealtimeKitDesktop desktop(kUserName, kNobody, kNobody, false);
  Session s(GetParam());
  s.start(onDesktop(desktop));
  const pid_t pid = s.program().pid();

  const auto main = expectRefusedPriorityThenStart(s, desktop.report());
  ASSERT_TRUE(main);
  for (const auto& t : threadNices(pid)) EXPECT_EQ(t.nice, 0) << t.tid << " " << t.name;
  s.x().closeLikeUser(*main);
  EXPECT_TRUE(s.endsWithStatus(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, RealtimeKit, ::testing::ValuesIn(oneVariant()), variantName);

}  // namespace
}  // namespace tolvane::e2e
