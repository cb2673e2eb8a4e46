/*
 * Scans the embedded table from its start and returns views into the matching entry's bytes,
 * copying nothing.
 */
#include "platform/resources/resources.h"

#include <cctype>

namespace tolvane::platform {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Where char is signed, bytes above 127 would reach toupper as negative values, which is
    // undefined behaviour.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

Resource FindResource(std::string_view name) {
  for (std::size_t i = 0; i < EmbeddedResources.count; ++i) {
    const ResourceEntry& entry = EmbeddedResources.entries[i];
    // When names repeat, the earliest entry wins.
    if (SameName(entry.name, name)) return {{reinterpret_cast<const char*>(entry.data), entry.size}, entry.origin};
  }
  return {};
}

}  // namespace tolvane::platform
