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

// Calls of the allocator so far: every operator new and malloc, calloc,
// realloc, memalign, posix_memalign and aligned_alloc, and every operator
// delete and free of a non-null pointer. Does not allocate.
std::uint64_t Calls();

}  // namespace alloccount
