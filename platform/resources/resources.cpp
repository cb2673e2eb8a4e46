/*
 * Keeps a table from name to bytes, filled by static ResourceRegistration objects and searched
 * linearly by FindResource, ignoring case. Names, bytes and origins stay pointers into the
 * caller's arrays, so those must outlive the lookups.
 */
#include "platform/resources/resources.h"

#include <cctype>
#include <vector>

namespace tolvane::platform {
namespace {

struct Named {
  const char* name;
  Resource resource;
};

// A function-local static is built on the first call, so registrations in other translation units
// find it ready, whatever their initialisation order.
std::vector<Named>& Table() {
  static std::vector<Named> table;
  return table;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

Named* Lookup(std::string_view name) {
  for (Named& entry : Table()) {
    if (SameName(entry.name, name)) return &entry;
  }
  return nullptr;
}

}  // namespace

ResourceRegistration::ResourceRegistration(const ResourceEntry* entries, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    Resource resource{{reinterpret_cast<const char*>(entries[i].data), entries[i].size}, entries[i].origin};
    if (Named* existing = Lookup(entries[i].name)) {
      existing->resource = resource;
    } else {
      Table().push_back({entries[i].name, resource});
    }
  }
}

Resource FindResource(std::string_view name) {
  if (const Named* entry = Lookup(name)) return entry->resource;
  return {};
}

}  // namespace tolvane::platform
