// Preloaded into a program under test: its Nth allocation (malloc, calloc
// or realloc, counted over all its threads, N from $TOLVANE_FAIL_ALLOC)
// fails once with ENOMEM, as an allocation fails when memory runs short.
#include <errno.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);

static long gTarget = -1;
static long gCount = 0;

static int FailsNow(void) {
  if (__atomic_load_n(&gTarget, __ATOMIC_RELAXED) == -1) {
    const char* n = getenv("TOLVANE_FAIL_ALLOC");
    __atomic_store_n(&gTarget, n != NULL ? atol(n) : 0, __ATOMIC_RELAXED);
  }
  if (gTarget <= 0) return 0;
  if (__atomic_add_fetch(&gCount, 1, __ATOMIC_SEQ_CST) != gTarget) return 0;
  errno = ENOMEM;
  return 1;
}

void* malloc(size_t size) { return FailsNow() ? NULL : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return FailsNow() ? NULL : __libc_calloc(count, size); }
void* realloc(void* block, size_t size) { return FailsNow() ? NULL : __libc_realloc(block, size); }
