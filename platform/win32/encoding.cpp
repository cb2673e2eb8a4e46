// Windows-1251, the program's ANSI code page, to and from UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/encoding.h"

namespace tolvane::platform {
namespace {

// Code points of bytes 0x80..0xBF; 0 where the code page has no character.
// 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::uint16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Yields 0 for the table's empty slot, byte 0x98, which Cp1251ToUtf8 replaces with '?'.
std::uint32_t CodePoint(unsigned char byte) {
  if (byte < 0x80) return byte;
  // Byte 0xE0 gives 0x0410 + 0x20 = U+0430.
  if (byte >= 0xC0) return 0x0410u + (byte - 0xC0u);
  return kHigh[byte - 0x80];
}

// Three bytes are the longest form needed, since the code points CodePoint yields all lie below
// 0x10000.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+0416 splits into 0x10 and 0x16, giving D0 96.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The inverse of CodePoint, searching the table backwards; -1 means the code page lacks the
// character.
int ByteOf(std::uint32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
  for (int i = 0; i < 64; ++i) {
    if (kHigh[i] != 0 && kHigh[i] == cp) return 0x80 + i;
  }
  return -1;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    std::uint32_t cp = CodePoint(static_cast<unsigned char>(c));
    AppendUtf8(out, cp == 0 ? '?' : cp);
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view text, bool* exact) {
  std::string out;
  // Each pass consumes at least one input byte and appends exactly one, so the result never
  // outgrows this.
  out.reserve(text.size());
  bool ok = true;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0;
    int extra = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      extra = 3;
    } else {
      // Lies above anything four bytes can decode to, so it cannot be mistaken for a character.
      cp = 0xFFFFFFFF;  // stray continuation or invalid lead byte
    }
    ++i;
    for (int k = 0; k < extra && cp != 0xFFFFFFFF; ++k, ++i) {
      // The offending byte is not consumed: the outer loop takes it up again as a lead byte, so D0
      // 41 becomes "?A". A sequence cut off by the end of the text gives a single '?'.
      if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        cp = 0xFFFFFFFF;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    int byte = cp == 0xFFFFFFFF ? -1 : ByteOf(cp);
    if (byte < 0) {
      // Stays false once cleared. A genuine '?' in the input takes the other branch, so only this
      // flag tells it from a replacement.
      ok = false;
      out += '?';
    } else {
      out += static_cast<char>(byte);
    }
  }
  if (exact != nullptr) *exact = ok;
  return out;
}

}  // namespace tolvane::platform
