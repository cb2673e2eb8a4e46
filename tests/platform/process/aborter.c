/* A library that gives up, as Xlib or LLVM do: for the crash probe's
   "abort in a library" case, whose line must name this file. */
#include <stdlib.h>

__attribute__((noinline)) void tolvane_probe_library_aborts(void) {
  abort();
}
