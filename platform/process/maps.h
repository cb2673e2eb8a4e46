// What is mapped at an address, from /proc/self/maps, for the crash line:
// the file whose code was running, code the GL driver generated (an
// anonymous executable mapping), or the library that called abort.
//
// Limits: reads /proc/self/maps (Linux); a line of the maps longer than
// 640 bytes is cut (the path shortened), and only the first 512 code
// mappings of files are looked at for the aborting library. Only open,
// read and close: a signal handler may call these, on a stack of at least
// 16 KiB (the buffers are static, so one caller at a time).
// Depends on: /proc.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::platform::process {

struct Mapping {
  enum Kind {
    kNone,       // the address lies in no mapping (or the maps cannot be read)
    kFile,       // a file's mapping: `path` names it
    kAnonymous,  // a mapping of no file: memory the process made itself
    kSpecial,    // one the kernel names: "[stack]", "[heap]", "[vdso]"
  };
  Kind kind = kNone;
  bool executable = false;  // mapped with execute permission
};

// What is mapped at `address`; the path (kFile, kSpecial) into `path`,
// cut at `size` - 1 bytes.
Mapping MappingAt(std::uintptr_t address, char* path, std::size_t size);
// The same, read from `maps` (a descriptor with the text of a maps file,
// read to its end; it is not closed).
Mapping MappingIn(int maps, std::uintptr_t address, char* path, std::size_t size);

// The library that called abort: the first return address on the aborting
// thread's stack, from `stack` on, that lies in a file's code other than
// the C and C++ run-times' and the dynamic loader's (abort, raise,
// std::terminate, a lazy binding). False when none is found.
bool AbortingLibrary(std::uintptr_t stack, char* path, std::size_t size);
// The same, with the maps read from `maps` (not closed).
bool AbortingLibraryIn(int maps, std::uintptr_t stack, char* path, std::size_t size);

}  // namespace tolvane::platform::process
