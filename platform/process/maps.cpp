// The files behind addresses (see maps.h).
#include "platform/process/maps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace tolvane::platform::process {
namespace {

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

}  // namespace tolvane::platform::process
