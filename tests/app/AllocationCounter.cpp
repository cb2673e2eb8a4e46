/*
 * Wraps the C and C++ allocation functions so that each call adds one to a shared atomic counter
 * and then goes to glibc's own allocator. The operator forms run through NewBlock, NewAlignedBlock
 * and DeleteBlock, which use the __libc_ entry points directly and not the malloc and free defined
 * here, so that one new or delete counts once. A test reads Calls() before and after a stretch of
 * code and takes the difference.
 */
#include "tests/app/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

extern "C" {
// The wrappers must forward to these names: a call of plain malloc or free would come back to the
// definitions below and recurse.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace alloccount {
namespace {

// Initialised at compile time, so allocations made by static constructors before main already
// count. Atomic because several threads may allocate at once.
std::atomic<std::uint64_t> gCalls{0};

// Runs inside the allocator, so it must not allocate itself. Relaxed order is enough, as the count
// orders no other memory.
void Count() { gCalls.fetch_add(1, std::memory_order_relaxed); }

// Counts before it tries, so a request that fails and throws is counted too.
void* NewBlock(std::size_t size) {
  Count();
  // operator new must return a non-null pointer even for size 0, while malloc(0) may return null,
  // which the next line would take for exhausted memory.
  void* pointer = __libc_malloc(size != 0 ? size : 1);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment) {
  Count();
  void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size != 0 ? size : 1);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

// Takes blocks from both helpers above, since free also accepts what memalign returned.
void DeleteBlock(void* pointer) noexcept {
  if (pointer == nullptr) return;
  Count();
  __libc_free(pointer);
}

}  // namespace

std::uint64_t Calls() { return gCalls.load(std::memory_order_relaxed); }

}  // namespace alloccount

using alloccount::DeleteBlock;
using alloccount::NewAlignedBlock;
using alloccount::NewBlock;

// ---------------------------------------------------------------------------
// The C allocator.

extern "C" {

void* malloc(std::size_t size) {
  alloccount::Count();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  alloccount::Count();
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
  // One call counts once, even when the C library has to move the block to a new place.
  alloccount::Count();
  return __libc_realloc(pointer, size);
}

void free(void* pointer) {
  if (pointer == nullptr) return;
  alloccount::Count();
  __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) {
  alloccount::Count();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  alloccount::Count();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  alloccount::Count();
  // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is 16
  // and gives EINVAL. The attempt is counted either way.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = __libc_memalign(alignment, size);
  // Failure is told by the return value alone; *result keeps its old value.
  if (pointer == nullptr) return ENOMEM;
  *result = pointer;
  return 0;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// The C++ allocator.

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
// The exception from NewBlock has to end here, because leaving a noexcept function by a throw
// would terminate the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return NewBlock(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return NewBlock(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return NewAlignedBlock(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return NewAlignedBlock(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

// Every form of delete ends in DeleteBlock; the size and alignment arguments are dropped because
// free needs only the pointer.
void operator delete(void* pointer) noexcept { DeleteBlock(pointer); }
void operator delete[](void* pointer) noexcept { DeleteBlock(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { DeleteBlock(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { DeleteBlock(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { DeleteBlock(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { DeleteBlock(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { DeleteBlock(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { DeleteBlock(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { DeleteBlock(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { DeleteBlock(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { DeleteBlock(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { DeleteBlock(pointer); }
