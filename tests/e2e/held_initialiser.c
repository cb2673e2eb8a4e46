// Preloaded into a program under test: its initialiser, which runs with the
// other libraries' ones before the program's static constructors, opens the
// FIFO named by TOLVANE_E2E_HOLD_FIFO and so waits until the test opens the
// other end. That holds the program where a library's initialiser is slow.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void HoldHere(void) {
  const char* fifo = getenv("TOLVANE_E2E_HOLD_FIFO");
  if (fifo == NULL || *fifo == '\0') return;
  const int fd = open(fifo, O_RDONLY);
  if (fd >= 0) close(fd);
}
