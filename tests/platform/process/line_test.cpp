// The line that signal handlers, watchers and crashed processes write: the
// program's name first, the parts in order, numbers in decimal and hex, one
// newline, cut at the line's size; and from a forked child, nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/process/line.h"

namespace {

using tolvane::platform::process::Line;

// What `write` puts on stderr.
std::string Stderr(const std::function<void()>& write) {
  std::fflush(stderr);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "(no pipe)";
  const int saved = dup(STDERR_FILENO);
  dup2(pipeEnds[1], STDERR_FILENO);
  close(pipeEnds[1]);
  write();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
  close(pipeEnds[0]);
  return text;
}

class ProcessLine : public ::testing::Test {
 protected:
  void SetUp() override { tolvane::platform::process::RememberProgram("/usr/games/tolvane-mesh"); }
};

TEST_F(ProcessLine, NamesTheProgramAndWritesThePartsInOrder) {
  struct Case {
    const char* what;
    std::function<void(Line&)> parts;
    std::string expected;
  };
  const Case cases[] = {
      {"text", [](Line& l) { l << "lost the connection to the display " << ":1" << " (gone)"; },
       "tolvane-mesh: lost the connection to the display :1 (gone)\n"},
      {"decimal", [](Line& l) { l << "still running " << 1000 << " ms, " << 0 << ", " << -42; },
       "tolvane-mesh: still running 1000 ms, 0, -42\n"},
      {"the extremes of long", [](Line& l) { l << LONG_MIN << " " << LONG_MAX; },
       "tolvane-mesh: " + std::to_string(LONG_MIN) + " " + std::to_string(LONG_MAX) + "\n"},
      {"hex", [](Line& l) { l << "the window "; l.Hex(0x2a00007ul) << ", ";
         l.Hex(0); },
       "tolvane-mesh: the window 0x2a00007, 0x0\n"},
      {"no text", [](Line& l) { l << static_cast<const char*>(nullptr); }, "tolvane-mesh: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Stderr([&] {
                Line line;
                c.parts(line);
                line.Write();
              }),
              c.expected);
  }
}

TEST_F(ProcessLine, IsCutAtItsSizeAndStillEndsInANewline) {
  const std::string text = Stderr([] {
    Line line;
    for (int i = 0; i < 300; ++i) line << "0123456789";
    line.Write();
  });
  ASSERT_EQ(text.size(), Line::kMaxLine);
  EXPECT_EQ(text.rfind("tolvane-mesh: 0123", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\n'), text.size() - 1);
}

// End writes the line and ends the process with the status; a child forked
// from the program (a box's helper) only ends.
TEST_F(ProcessLine, EndsWithTheStatusAndOnlyTheProgramSpeaks) {
  for (const bool program : {true, false}) {
    SCOPED_TRACE(program ? "the program" : "a forked child");
    int status = -1;
    const std::string text = Stderr([&] {
      const pid_t child = fork();
      if (child == 0) {
        // The program is the process that remembered it: here the child
        // itself, or the parent it was forked from.
        if (program) tolvane::platform::process::RememberProgram("tolvane-points");
        Line line;
        line << "ending";
        line.End(3);
      }
      waitpid(child, &status, 0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(text, program ? "tolvane-points: ending\n" : "");
  }
}

}  // namespace
