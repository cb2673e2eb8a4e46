// Replaces an embedded resource for the lifetime of the object, to hand the
// form loader a broken or altered resource; the one it replaced comes back
// afterwards. Registering a name that is already there replaces its
// resource, which is all this needs of the resources layer.
#pragma once

#include <string_view>

#include "platform/resources/resources.h"

namespace tolvane::test {

class ScopedResourceOverride {
 public:
  ScopedResourceOverride(const char* name, std::string_view data, const char* origin = "test resource")
      : name_(name), previous_(platform::FindResource(name)) {
    Register(data, origin);
  }
  // The origin of an embedded resource is a C string that lives as long as
  // the program.
  ~ScopedResourceOverride() { Register(previous_.data, previous_.origin.empty() ? "" : previous_.origin.data()); }
  ScopedResourceOverride(const ScopedResourceOverride&) = delete;
  ScopedResourceOverride& operator=(const ScopedResourceOverride&) = delete;

 private:
  void Register(std::string_view data, const char* origin) {
    const platform::ResourceEntry entry{name_, origin, reinterpret_cast<const unsigned char*>(data.data()),
                                        data.size()};
    platform::ResourceRegistration(&entry, 1);
  }

  const char* name_;
  platform::Resource previous_;
};

}  // namespace tolvane::test
