// The files behind addresses (see maps.h).
#include "platform/process/maps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace tolvane::platform::process {
namespace {

// Reads lower-case hex digits from *at on and leaves *at at the first other character, so a caller
// steps over the dash with one increment; no digit at all gives 0.
std::uintptr_t ParseHex(const char* text, std::size_t* at, std::size_t end) {
  std::uintptr_t value = 0;
  for (; *at < end; ++*at) {
    const char c = text[*at];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uintptr_t>(digit);
  }
  return value;
}

// Static because the crash handler's alternate stack, 64 KiB, could not hold it.
char gMaps[256 * 1024];

struct Range {
  std::uintptr_t start, end;
  std::size_t path;  // offset into gMaps, 0: none
};
Range gCode[512];

// The ".so" in each prefix matters: libc.so.6 matches, while libcap.so.2 does not.
bool IsRuntime(const char* path) {
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  return std::strncmp(name, "libc.so", 7) == 0 || std::strncmp(name, "libstdc++.so", 12) == 0 ||
         std::strncmp(name, "libgcc_s.so", 11) == 0;
}

}  // namespace

bool FileAt(std::uintptr_t address, char* path, std::size_t size) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[640];
  std::size_t length = 0;
  bool found = false;
  char chunk[1024];
  ssize_t got;
  while (!found && (got = read(fd, chunk, sizeof chunk)) > 0) {
    for (ssize_t i = 0; i < got && !found; ++i) {
      if (chunk[i] != '\n') {
        // line and length outlive a chunk, so a line split between two reads is joined here; bytes
        // beyond the first 639 are dropped.
        if (length + 1 < sizeof line) line[length++] = chunk[i];
        continue;
      }
      // "start-end perms offset dev inode   path"
      std::size_t at = 0;
      const std::uintptr_t start = ParseHex(line, &at, length);
      ++at;
      const std::uintptr_t end = ParseHex(line, &at, length);
      if (address >= start && address < end) {
        std::size_t p = at;
        for (int field = 0; field < 4 && p < length; ++field) {  // perms, offset, dev, inode
          while (p < length && line[p] == ' ') ++p;
          while (p < length && line[p] != ' ') ++p;
        }
        while (p < length && line[p] == ' ') ++p;
        // The path must be shorter than size, not equal to it, to leave room for the closing zero.
        if (p < length && length - p < size) {
          std::memcpy(path, line + p, length - p);
          path[length - p] = '\0';
          found = true;
        }
        break;
      }
      length = 0;
    }
  }
  close(fd);
  return found;
}

// Reads the whole map first, because the scan needs both the code ranges and the end of the
// stack's mapping, then walks upwards from stack. It follows no frames: the first word whose value
// falls into a kept range is taken as the return address. As the stack grows downwards, the lowest
// such word belongs to the innermost call.
bool AbortingLibrary(std::uintptr_t stack, char* path, std::size_t size) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t length = 0;
  ssize_t got;
  while (length + 1 < sizeof gMaps && (got = read(fd, gMaps + length, sizeof gMaps - 1 - length)) > 0) {
    length += static_cast<std::size_t>(got);
  }
  close(fd);
  gMaps[length] = '\0';
  // The code ranges, and the end of the stack's own mapping.
  std::size_t ranges = 0;
  std::uintptr_t stackEnd = 0;
  for (std::size_t line = 0; line < length;) {
    std::size_t eol = line;
    while (eol < length && gMaps[eol] != '\n') ++eol;
    std::size_t at = line;
    const std::uintptr_t start = ParseHex(gMaps, &at, eol);
    ++at;
    const std::uintptr_t end = ParseHex(gMaps, &at, eol);
    ++at;
    // at stands on the first permission letter, so in "r-xp" the x is two places further on.
    const bool code = at + 2 < eol && gMaps[at + 2] == 'x';
    std::size_t p = at;
    for (int field = 0; field < 4 && p < eol; ++field) {  // perms, offset, dev, inode
      while (p < eol && gMaps[p] == ' ') ++p;
      while (p < eol && gMaps[p] != ' ') ++p;
    }
    while (p < eol && gMaps[p] == ' ') ++p;
    if (stack >= start && stack < end) stackEnd = end;
    if (code && p < eol && gMaps[p] == '/' && ranges < sizeof gCode / sizeof gCode[0]) {
      // Ends the path in place, so that its offset alone gives a C string to IsRuntime and to the
      // scan below; the next line starts after this byte.
      gMaps[eol] = '\0';
      if (!IsRuntime(gMaps + p)) gCode[ranges++] = {start, end, p};
    }
    line = eol + 1;
  }
  // Without the mapping's end the scan would have no bound, and reading past the stack could fault
  // inside the crash handler.
  if (stackEnd == 0) return false;
  const std::uintptr_t until = stackEnd - stack > 256 * 1024 ? stack + 256 * 1024 : stackEnd;
  // Rounds down to a multiple of 8, 0x1003 to 0x1000 for example, and reads a word only when all 8
  // bytes lie below until.
  for (std::uintptr_t word = stack & ~static_cast<std::uintptr_t>(7); word + 8 <= until; word += 8) {
    const std::uintptr_t value = *reinterpret_cast<const std::uintptr_t*>(word);
    for (std::size_t i = 0; i < ranges; ++i) {
      if (value >= gCode[i].start && value < gCode[i].end) {
        const char* name = gMaps + gCode[i].path;
        const std::size_t n = std::strlen(name);
        // A name that does not fit is refused rather than cut, and the caller then prints its
        // general wording.
        if (n >= size) return false;
        std::memcpy(path, name, n + 1);
        return true;
      }
    }
  }
  return false;
}

}  // namespace tolvane::platform::process
