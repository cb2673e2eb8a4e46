// Which file's code lies at an address, from /proc/self/maps, for the crash
// line: the file whose code was running, or the library that called abort.
//
// Limits: reads /proc/self/maps (Linux); a line of the maps longer than
// 640 bytes, or more than 512 code mappings, are not looked at. Only
// open, read and close: a signal handler may call these, on a stack of at
// least 16 KiB (the buffers are static, so one caller at a time).
// Depends on: /proc.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::platform::process {

// The file mapped at `address`, into `path`; false when the address lies in
// no file's mapping (or cannot be told).
bool FileAt(std::uintptr_t address, char* path, std::size_t size);

// The library that called abort: the first return address on the aborting
// thread's stack, from `stack` on, that lies in a file's code other than
// the C and C++ run-times' (abort, raise, std::terminate). False when none
// is found.
bool AbortingLibrary(std::uintptr_t stack, char* path, std::size_t size);

}  // namespace tolvane::platform::process
