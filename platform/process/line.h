// One line on stderr, from anywhere: a signal handler, a thread while the
// main thread is stuck, a process whose heap is gone. It is made in a
// buffer of its own and written with one write(2): no allocation, no lock,
// no locale, nothing but async-signal-safe calls. The line starts with the
// program's name, as every message of the program does:
//   tolvane-points: lost the connection to the display :1 (...)
//
// The line never blocks the process: stderr may be a pipe nobody reads (a
// reader stopped, or gone on to other things), a terminal whose output is
// stopped (^S). What cannot be written within kWriteWaitMs is dropped, and
// the caller goes on (an ending ends, with its status). Where stderr is a
// pipe or a terminal it is written through a descriptor of its own opened
// non-blocking (/proc/self/fd/2: the flags of the descriptor the process
// shares with its parent stay as they are); a socket is sent to without
// waiting.
//
// Limits: a line holds kMaxLine bytes, its newline included; longer text
// is cut. Numbers are written in decimal or hexadecimal, nothing else.
// Without /proc or a descriptor to spare, a pipe gets the line only when
// it has room for all of it (poll), and a terminal byte by byte while it
// has room: another writer filling either between the poll and the write
// could still make that write wait.
// Depends on: the C library's open, fstat, poll, write, send,
// clock_gettime, getpid and _exit only.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tolvane::platform::process {

// The program's name without its directory, from the process's argv[0], and
// its process id, taken before anything else runs (safety.cpp, from the
// executable's preinit array); each line starts with the name. Until
// then: "tolvane".
void RememberProgram(const char* argv0);
// Whether the calling process is the program, not a child forked from it
// without exec (the helper SDL forks for a message box), which inherits its
// handlers and its memory: a child's failure is not the program's to report.
bool IsTheProgram();

// How long a line may wait for room on stderr before it is dropped.
constexpr int kWriteWaitMs = 200;

// Writes `size` bytes of `text` on stderr as a line is written: what does
// not go within kWriteWaitMs is dropped. Async-signal-safe.
void WriteOnStderr(const char* text, std::size_t size);

class Line {
 public:
  static constexpr std::size_t kMaxLine = 1024;

  // A line that starts "<program>: ".
  Line();
  Line& operator<<(const char* text);
  Line& operator<<(long number);  // decimal
  Line& operator<<(int number) { return *this << static_cast<long>(number); }
  Line& Hex(unsigned long number);  // "0x..." in lower case

  // Writes the line and its newline on stderr (WriteOnStderr).
  void Write();
  // Writes the line, where the calling process is the program, and ends
  // the process at once with `status`: no static destructor, no atexit
  // handler, nothing that could touch a connection that is gone. The first
  // End of the process writes and ends it; a later one, on another thread,
  // waits for that exit and writes nothing.
  [[noreturn]] void End(int status);

 private:
  char text_[kMaxLine];
  std::size_t length_ = 0;
};

}  // namespace tolvane::platform::process
