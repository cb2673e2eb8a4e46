// Resources carried inside the executable: form resources and the icon.
//
// The build turns each resource file into a byte array and registers it by
// name before main runs (see cmake/EmbedResource.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane::platform {

struct ResourceEntry {
  const char* name;    // "TFORMMAIN", "MAINICON"
  const char* origin;  // the file it was made from, for messages: "app/Tolvane.dfm"
  const unsigned char* data;
  std::size_t size;
};

// Adds a table of resources at static initialisation. A name that is already
// there gets the new resource.
class ResourceRegistration {
 public:
  ResourceRegistration(const ResourceEntry* entries, std::size_t count);
};

struct Resource {
  std::string_view data;    // empty when there is no such resource
  std::string_view origin;  // where it came from, for messages
};

// The named resource (names compare case-insensitively, as on the original
// platform).
Resource FindResource(std::string_view name);

}  // namespace tolvane::platform
