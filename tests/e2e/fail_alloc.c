// Preloaded into a program under test: its Nth allocation (malloc, calloc
// or realloc, counted over all its threads, N from $TOLVANE_FAIL_ALLOC)
// fails once with ENOMEM, as an allocation fails when memory runs short.
// With $TOLVANE_FAIL_ALLOC_IN set, only the allocations called for from
// code of the library whose file name holds that text are counted (say
// "libX11.so": Xlib's own, and none of its helpers' in libc or xcb).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);

static long gTarget = -1;
static long gCount = 0;
static const char* gIn = NULL;
static __thread int tLooking = 0;

static int CalledFromThere(const void* caller) {
  if (gIn == NULL) return 1;
  if (tLooking) return 0;  // an allocation dladdr makes itself
  tLooking = 1;
  Dl_info info;
  const int found = dladdr(caller, &info) != 0 && info.dli_fname != NULL && strstr(info.dli_fname, gIn) != NULL;
  tLooking = 0;
  return found;
}

static int FailsNow(const void* caller) {
  if (__atomic_load_n(&gTarget, __ATOMIC_RELAXED) == -1) {
    const char* in = getenv("TOLVANE_FAIL_ALLOC_IN");
    gIn = in != NULL && *in != '\0' ? in : NULL;
    const char* n = getenv("TOLVANE_FAIL_ALLOC");
    __atomic_store_n(&gTarget, n != NULL ? atol(n) : 0, __ATOMIC_RELAXED);
  }
  if (gTarget <= 0 || !CalledFromThere(caller)) return 0;
  if (__atomic_add_fetch(&gCount, 1, __ATOMIC_SEQ_CST) != gTarget) return 0;
  errno = ENOMEM;
  return 1;
}

void* malloc(size_t size) { return FailsNow(__builtin_return_address(0)) ? NULL : __libc_malloc(size); }
void* calloc(size_t count, size_t size) {
  return FailsNow(__builtin_return_address(0)) ? NULL : __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  return FailsNow(__builtin_return_address(0)) ? NULL : __libc_realloc(block, size);
}
