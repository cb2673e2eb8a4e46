// Resources carried inside the executable: form resources and the icon.
//
// The build turns each resource file into a byte array and writes a
// constant table of them into one of the executable's own objects
// (cmake/EmbedResource.cmake): data the loader maps, there before any of
// the program's code runs, with nothing to register or allocate.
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

struct ResourceTable {
  const ResourceEntry* entries;
  std::size_t count;
};

// The executable's resources, defined by the build's generated source.
// Constant-initialised; a test may point it at a table of its own.
extern ResourceTable EmbeddedResources;

struct Resource {
  std::string_view data;    // empty when there is no such resource
  std::string_view origin;  // where it came from, for messages
};

// The named resource (names compare case-insensitively, as on the original
// platform).
Resource FindResource(std::string_view name);

}  // namespace tolvane::platform
