// The shader cache's folder checked before the driver looks (see
// shader_cache.h).
#include "platform/process/shader_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tolvane::platform::process {
namespace {

bool IsWritableFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}

// True if `path` is a folder this process can write in, or one it can make
// in one step (mkdir, as the driver makes it).
bool CanHave(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return IsWritableFolder(path);
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const std::size_t slash = parent.rfind('/');
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  return IsWritableFolder(parent);
}

const char* Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

void QuietUnusableShaderCache() {
  if (Set("MESA_SHADER_CACHE_DISABLE") != nullptr) return;
  const char* base = Set("MESA_SHADER_CACHE_DIR");
  if (base == nullptr) base = Set("MESA_GLSL_CACHE_DIR");
  if (base == nullptr) base = Set("XDG_CACHE_HOME");
  if (base == nullptr) return;
  const std::string folder = std::string(base) + "/mesa_shader_cache";
  if (CanHave(base) && (!IsWritableFolder(base) || CanHave(folder))) return;
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

}  // namespace tolvane::platform::process
