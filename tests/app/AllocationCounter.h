// Counts of heap allocations and releases in this process.
//
// The test executable that links AllocationCounter.cpp replaces the global
// operator new and delete, and defines malloc, calloc, realloc, free,
// memalign, posix_memalign and aligned_alloc itself, forwarding to the C
// library's own allocator through its __libc_* entry points. Definitions in
// the executable take the place of the C library's for every shared library
// too (libstdc++ included), so no allocation of the process goes uncounted,
// unlike -Wl,--wrap, which only reaches the objects linked statically.
#pragma once

#include <cstdint>

namespace alloccount {

struct Counts {
  std::uint64_t news = 0;      // operator new, every form
  std::uint64_t deletes = 0;   // operator delete of a non-null pointer
  std::uint64_t mallocs = 0;   // malloc
  std::uint64_t callocs = 0;   // calloc
  std::uint64_t reallocs = 0;  // realloc
  std::uint64_t aligned = 0;   // memalign, posix_memalign, aligned_alloc
  std::uint64_t frees = 0;     // free of a non-null pointer

  std::uint64_t Total() const { return news + deletes + mallocs + callocs + reallocs + aligned + frees; }
};

Counts operator-(const Counts& a, const Counts& b);

// The counts so far. Does not allocate.
Counts Snapshot();

}  // namespace alloccount
