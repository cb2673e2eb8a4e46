// The message box's UTF-8 locale: LC_ALL and LC_CTYPE in the environment
// and the process's LC_CTYPE are saved, set to C.UTF-8 for the box, and put
// back as they were, unset ones unset again.
#include "platform/backends/sdl/box_locale.h"

#include <clocale>
#include <cstdlib>

namespace tolvane::platform::sdl {
namespace {

void Save(const char* name, std::string* value, bool* had) {
  const char* v = std::getenv(name);
  *had = v != nullptr;
  if (v != nullptr) *value = v;
}

void Restore(const char* name, const std::string& value, bool had) {
  if (had) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

Utf8MessageLocale::Utf8MessageLocale() {
  Save("LC_ALL", &lcAll_, &hadLcAll_);
  Save("LC_CTYPE", &lcCtype_, &hadLcCtype_);
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  ctype_ = current != nullptr ? current : "C";
  setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

Utf8MessageLocale::~Utf8MessageLocale() {
  Restore("LC_ALL", lcAll_, hadLcAll_);
  Restore("LC_CTYPE", lcCtype_, hadLcCtype_);
  std::setlocale(LC_CTYPE, ctype_.c_str());
}

}  // namespace tolvane::platform::sdl
