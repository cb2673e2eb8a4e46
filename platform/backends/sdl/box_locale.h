// SDL draws its message box with the X core fonts, in the character set of
// the process's LC_CTYPE, which it takes from the environment while the box
// is up. Our text is UTF-8, so for the box's lifetime the environment says
// UTF-8 whatever the user's locale is; everything is put back afterwards.
#pragma once

#include <string>

namespace tolvane::platform::sdl {

class Utf8MessageLocale {
 public:
  Utf8MessageLocale();
  ~Utf8MessageLocale();
  Utf8MessageLocale(const Utf8MessageLocale&) = delete;
  Utf8MessageLocale& operator=(const Utf8MessageLocale&) = delete;

 private:
  std::string lcAll_, lcCtype_, ctype_;
  bool hadLcAll_ = false, hadLcCtype_ = false;
};

}  // namespace tolvane::platform::sdl
