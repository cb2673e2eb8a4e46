// Windows-1251, the program's ANSI code page, to and from UTF-8, the text of
// the window system underneath.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::platform {

// Bytes with no character in the code page (0x98) and characters outside
// it become '?'. `exact`, when given, says whether nothing was replaced.
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text, bool* exact = nullptr);

}  // namespace tolvane::platform
