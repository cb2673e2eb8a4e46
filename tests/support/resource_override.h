// Replaces an embedded resource for the lifetime of the object, to hand the
// form loader a broken or altered resource: the executable's table is
// pointed at a copy with that one entry replaced, and back at the original
// afterwards.
#pragma once

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/resources/resources.h"

namespace tolvane::test {

class ScopedResourceOverride {
 public:
  ScopedResourceOverride(const char* name, std::string_view data, const char* origin = "test resource")
      : original_(platform::EmbeddedResources),
        entries_(original_.entries, original_.entries + original_.count) {
    const platform::ResourceEntry replacement{name, origin, reinterpret_cast<const unsigned char*>(data.data()),
                                              data.size()};
    bool replaced = false;
    for (auto& entry : entries_) {
      if (std::strcmp(entry.name, name) == 0) {
        entry = replacement;
        replaced = true;
      }
    }
    if (!replaced) entries_.push_back(replacement);
    platform::EmbeddedResources = {entries_.data(), entries_.size()};
  }
  ~ScopedResourceOverride() { platform::EmbeddedResources = original_; }
  ScopedResourceOverride(const ScopedResourceOverride&) = delete;
  ScopedResourceOverride& operator=(const ScopedResourceOverride&) = delete;

 private:
  platform::ResourceTable original_;
  std::vector<platform::ResourceEntry> entries_;
};

}  // namespace tolvane::test
