// The async-signal-safe line (see line.h).
#include "platform/process/line.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tolvane::platform::process {
namespace {

char gName[256] = "tolvane";
pid_t gProgram = 0;

long MillisecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void WriteOnStderr(const char* text, std::size_t size) {
  const int saved = errno;  // a signal handler's caller keeps its own
  struct stat kind {};
  if (fstat(STDERR_FILENO, &kind) != 0) {
    errno = saved;
    return;
  }
  const bool socket = S_ISSOCK(kind.st_mode);
  const bool pipe = S_ISFIFO(kind.st_mode);
  // A descriptor of its own that does not wait, where one can be had.
  int fd = STDERR_FILENO;
  bool waits = !socket && (pipe || S_ISCHR(kind.st_mode));
  if (waits) {
    const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (own >= 0) {
      fd = own;
      waits = false;
    }
  }
  const long until = MillisecondsNow() + kWriteWaitMs;
  std::size_t done = 0;
  while (done < size) {
    const long left = until - MillisecondsNow();
    pollfd ready{fd, POLLOUT, 0};
    const int polled = poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
    std::size_t chunk = size - done;
    // A descriptor that waits gets only what room the poll promised: a
    // pipe with room takes a write of up to PIPE_BUF bytes whole; of a
    // terminal nothing more than one byte is known.
    if (waits && !(pipe && chunk <= PIPE_BUF)) chunk = pipe ? PIPE_BUF : 1;
    const ssize_t wrote = socket ? send(fd, text + done, chunk, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd, text + done, chunk);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      break;
    }
    if (MillisecondsNow() >= until) break;
  }
  if (fd != STDERR_FILENO) close(fd);
  errno = saved;
}

void RememberProgram(const char* argv0) {
  const char* name = argv0 != nullptr && *argv0 != '\0' ? argv0 : "tolvane";
  for (const char* c = name; *c != '\0'; ++c) {
    // A slash at the very end starts no new name, so /usr/bin/app gives app and the result is
    // never empty.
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

// Until RememberProgram has run the stored id is 0 and the answer is true; afterwards a forked
// child still holds the parent's id, but getpid gives its own.
bool IsTheProgram() { return gProgram == 0 || getpid() == gProgram; }

Line::Line() { *this << gName << ": "; }

// Copying stops one byte short of the buffer's end, the place Write needs for the newline; the
// rest of the text is dropped.
Line& Line::operator<<(const char* text) {
  if (text == nullptr) return *this;
  while (*text != '\0' && length_ + 1 < kMaxLine) text_[length_++] = *text++;
  return *this;
}

Line& Line::operator<<(long number) {
  char digits[24];
  int n = 0;
  // The negation is done unsigned because the lowest long has no positive counterpart and negating
  // it as signed would overflow.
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
  WriteOnStderr(text_, length_ + 1);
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
