// The line that signal handlers, watchers and crashed processes write: the
// program's name first, the parts in order, numbers in decimal and hex, one
// newline, cut at the line's size; and from a forked child, nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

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

// stderr a pipe that nobody reads and that is full: the line is dropped
// and the caller goes on, the ending with its status; a pipe with room
// gets the whole line. Both through a descriptor of its own, and without
// one to spare (every descriptor taken). Each in a child: a line that
// blocked would leave it waiting, which the test sees (20 s) and ends.
TEST_F(ProcessLine, NeverBlocksOnAFullPipe) {
  struct Case {
    const char* what;
    bool full;
    bool noDescriptorLeft;
  };
  for (const Case& c : {Case{"full", true, false}, Case{"full, no descriptor left", true, true},
                        Case{"with room", false, false}, Case{"with room, no descriptor left", false, true}}) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::size_t filled = 0;
    if (c.full) {
      const int flags = fcntl(ends[1], F_GETFL);
      fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
      const std::string block(4096, 'x');
      ssize_t wrote;
      while ((wrote = write(ends[1], block.data(), block.size())) > 0) filled += static_cast<std::size_t>(wrote);
      while (write(ends[1], "x", 1) == 1) ++filled;
      fcntl(ends[1], F_SETFL, flags);  // the program's stderr waits, as a shell's pipe does
    }
    const pid_t child = fork();
    if (child == 0) {
      tolvane::platform::process::RememberProgram("tolvane-mesh");  // the child is the program here
      dup2(ends[1], STDERR_FILENO);
      if (c.noDescriptorLeft) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        setrlimit(RLIMIT_NOFILE, &limit);
        while (dup(STDERR_FILENO) >= 0) {
        }
      }
      Line line;
      line << "ending";
      line.End(7);
    }
    close(ends[1]);
    int status = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until) usleep(1000);
    const bool ended = kill(child, 0) != 0 || WIFEXITED(status);
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    std::string text;
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    char chunk[65536];
    ssize_t got;
    while ((got = read(ends[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    close(ends[0]);
    ASSERT_TRUE(ended) << "the line blocked on the pipe";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(text.substr(filled), c.full ? "" : "tolvane-mesh: ending\n");
  }
}

}  // namespace
