// What is mapped at an address (see maps.h).
#include "platform/process/maps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace tolvane::platform::process {
namespace {

// Reads lower-case hex digits from `*at` and leaves `*at` on the first other character, or on
// `end`. "1f-" gives 1 * 16 + 15 = 31 and stops at the '-'; with no digit the value is 0.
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

// One line of the maps, "start-end perms offset dev inode   path", taken
// apart: `path` is where the path starts (== end: none).
struct MapsLine {
  std::uintptr_t start = 0, end = 0;
  bool executable = false;
  std::size_t path = 0;
};

// Offsets count from `text`, not from `begin`. On a line too short to hold the fields, the two
// separator steps can carry `path` past `end`, so callers compare it with < or >= rather than for
// equality. An empty line gives start and end 0, a range that holds no address.
MapsLine ParseLine(const char* text, std::size_t begin, std::size_t end) {
  MapsLine line;
  std::size_t at = begin;
  line.start = ParseHex(text, &at, end);
  ++at;  // '-'
  line.end = ParseHex(text, &at, end);
  ++at;  // ' '
  line.executable = at + 2 < end && text[at + 2] == 'x';
  std::size_t p = at;
  // Only four fields are skipped, so a path with spaces in it stays whole.
  for (int field = 0; field < 4 && p < end; ++field) {  // perms, offset, dev, inode
    while (p < end && text[p] == ' ') ++p;
    while (p < end && text[p] != ' ') ++p;
  }
  while (p < end && text[p] == ' ') ++p;
  line.path = p;
  return line;
}

char gMaps[256 * 1024];

struct Range {
  std::uintptr_t start, end;
  std::size_t path;  // offset into gMaps
};
Range gCode[512];

// Compares prefixes of the file name, so "libc.so.6" matches whatever its version, while
// "libcrypto.so" does not.
bool IsRuntime(const char* path) {
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  return std::strncmp(name, "libc.so", 7) == 0 || std::strncmp(name, "libstdc++.so", 12) == 0 ||
         std::strncmp(name, "libgcc_s.so", 11) == 0 || std::strncmp(name, "ld-linux", 8) == 0;
}

}  // namespace

// `line` carries a partial line over from one chunk to the next. A line counts only once its
// newline is read, and `path` is written only for kFile and kSpecial.
Mapping MappingIn(int maps, std::uintptr_t address, char* path, std::size_t size) {
  Mapping found;
  char line[640];
  std::size_t length = 0;
  char chunk[1024];
  ssize_t got;
  bool done = false;
  while (!done && (got = read(maps, chunk, sizeof chunk)) > 0) {
    for (ssize_t i = 0; i < got && !done; ++i) {
      if (chunk[i] != '\n') {
        // Excess bytes are dropped but the line is still read to its newline; the addresses come
        // first, so only the path suffers.
        if (length + 1 < sizeof line) line[length++] = chunk[i];
        continue;
      }
      const MapsLine parsed = ParseLine(line, 0, length);
      if (address >= parsed.start && address < parsed.end) {
        done = true;
        found.executable = parsed.executable;
        if (parsed.path >= length) {
          found.kind = Mapping::kAnonymous;
        } else {
          found.kind = line[parsed.path] == '[' ? Mapping::kSpecial : Mapping::kFile;
          std::size_t n = length - parsed.path;
          // With no room even for the terminator, `size` - 1 would wrap round; the kind is already
          // set and `done` ends both loops.
          if (size == 0) continue;
          if (n >= size) n = size - 1;
          std::memcpy(path, line + parsed.path, n);
          path[n] = '\0';
        }
      }
      length = 0;
    }
  }
  return found;
}

Mapping MappingAt(std::uintptr_t address, char* path, std::size_t size) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const Mapping found = MappingIn(fd, address, path, size);
  close(fd);
  return found;
}

bool AbortingLibraryIn(int maps, std::uintptr_t stack, char* path, std::size_t size) {
  std::size_t length = 0;
  ssize_t got;
  // One byte stays free for the terminator, which also keeps `gMaps[eol]` in bounds when the last
  // line has no newline.
  while (length + 1 < sizeof gMaps && (got = read(maps, gMaps + length, sizeof gMaps - 1 - length)) > 0) {
    length += static_cast<std::size_t>(got);
  }
  gMaps[length] = '\0';
  // The code ranges, and the end of the stack's own mapping.
  std::size_t ranges = 0;
  std::uintptr_t stackEnd = 0;
  for (std::size_t begin = 0; begin < length;) {
    std::size_t eol = begin;
    while (eol < length && gMaps[eol] != '\n') ++eol;
    const MapsLine line = ParseLine(gMaps, begin, eol);
    if (stack >= line.start && stack < line.end) stackEnd = line.end;
    // The leading '/' leaves out anonymous code and names such as "[vdso]".
    if (line.executable && line.path < eol && gMaps[line.path] == '/' && ranges < sizeof gCode / sizeof gCode[0]) {
      // Ends the path in place, so that `gCode` need only keep its offset; the walk goes on from
      // `eol` + 1.
      gMaps[eol] = '\0';
      if (!IsRuntime(gMaps + line.path)) gCode[ranges++] = {line.start, line.end, line.path};
    }
    begin = eol + 1;
  }
  // Without the mapping's end nothing bounds the scan below, which could then run into unmapped
  // memory.
  if (stackEnd == 0) return false;
  const std::uintptr_t until = stackEnd - stack > 256 * 1024 ? stack + 256 * 1024 : stackEnd;
  // Rounds down to a whole word (0x1003 becomes 0x1000) and reads only words that end by `until`,
  // at most about 256 KiB on.
  for (std::uintptr_t word = stack & ~static_cast<std::uintptr_t>(7); word + 8 <= until; word += 8) {
    // No frames are unwound: a word counts by its value alone, and the lowest address, nearest the
    // abort, wins.
    const std::uintptr_t value = *reinterpret_cast<const std::uintptr_t*>(word);
    for (std::size_t i = 0; i < ranges; ++i) {
      if (value >= gCode[i].start && value < gCode[i].end) {
        const char* name = gMaps + gCode[i].path;
        const std::size_t n = std::strlen(name);
        // A name that does not fit is refused, not cut as in MappingIn.
        if (n >= size) return false;
        std::memcpy(path, name, n + 1);
        return true;
      }
    }
  }
  return false;
}

bool AbortingLibrary(std::uintptr_t stack, char* path, std::size_t size) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool found = AbortingLibraryIn(fd, stack, path, size);
  close(fd);
  return found;
}

}  // namespace tolvane::platform::process
