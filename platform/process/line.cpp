// The async-signal-safe line (see line.h).
#include "platform/process/line.h"

#include <unistd.h>

namespace tolvane::platform::process {
namespace {

char gName[256] = "tolvane";
pid_t gProgram = 0;

}  // namespace

void RememberProgram(const char* argv0) {
  const char* name = argv0 != nullptr && *argv0 != '\0' ? argv0 : "tolvane";
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '/' && c[1] != '\0') name = c + 1;
  }
  std::size_t n = 0;
  while (name[n] != '\0' && n + 1 < sizeof gName) {
    gName[n] = name[n];
    ++n;
  }
  gName[n] = '\0';
  gProgram = getpid();
}

bool IsTheProgram() { return gProgram == 0 || getpid() == gProgram; }

Line::Line() { *this << gName << ": "; }

Line& Line::operator<<(const char* text) {
  if (text == nullptr) return *this;
  while (*text != '\0' && length_ + 1 < kMaxLine) text_[length_++] = *text++;
  return *this;
}

Line& Line::operator<<(long number) {
  char digits[24];
  int n = 0;
  unsigned long magnitude = number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) digits[n++] = '-';
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  return *this << text;
}

Line& Line::Hex(unsigned long number) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[number % 16];
    number /= 16;
  } while (number != 0);
  char text[24] = "0x";
  for (int i = 0; i < n; ++i) text[2 + i] = digits[n - 1 - i];
  text[2 + n] = '\0';
  return *this << text;
}

void Line::Write() {
  text_[length_] = '\n';
  const ssize_t ignored = write(STDERR_FILENO, text_, length_ + 1);
  (void)ignored;
}

void Line::End(int status) {
  // One line per ending: a second thread that meets the same end (a lost
  // display seen by the main thread and a watcher at once) waits for the
  // first one's exit instead of writing its own, or of ending before the
  // first one's line is out.
  static int ending = 0;
  if (__atomic_exchange_n(&ending, 1, __ATOMIC_SEQ_CST) != 0) {
    for (;;) pause();
  }
  if (IsTheProgram()) Write();
  _exit(status);
}

}  // namespace tolvane::platform::process
