// Ending a thread's children (see children.h).
#include "platform/process/children.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>

namespace tolvane::platform::process {

void EndChildrenOf(pid_t tid) {
  // "/proc/self/task/<tid>/children", without the C library's formatting.
  char path[64] = "/proc/self/task/";
  // This is the length of the prefix above, so the id's digits follow its last slash.
  std::size_t at = 16;
  char digits[16];
  int n = 0;
  // The digits come out last first, 123 as 3, 2, 1, so the next loop copies them backwards.
  for (long id = tid; id > 0 && n < 15; id /= 10) digits[n++] = static_cast<char>('0' + id % 10);
  while (n > 0) path[at++] = digits[--n];
  for (const char* tail = "/children"; *tail != '\0'; ++tail) path[at++] = *tail;
  path[at] = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char text[512];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  long child = 0;
  // The step at i == got ends a last number that has no separator after it; a failed read gives -1
  // and runs no step.
  for (ssize_t i = 0; i <= got; ++i) {
    if (i < got && text[i] >= '0' && text[i] <= '9') {
      child = child * 10 + (text[i] - '0');
      continue;
    }
    // Two separators in a row leave child at 0, and kill with 0 would signal the whole process
    // group.
    if (child > 0) kill(static_cast<pid_t>(child), SIGKILL);
    child = 0;
  }
}

}  // namespace tolvane::platform::process
