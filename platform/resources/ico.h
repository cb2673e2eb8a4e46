// Decoder for the program's icon MAINICON, a Windows icon file (.ico) of
// 16-colour images: 4 bits per pixel, a palette, and the AND mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::platform {

struct IconImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width*height*4, top row first, straight alpha
};

// Decodes the first image of the icon file in data[0, size). Pixels set in
// the AND mask get alpha 0; the others are opaque.
//
// Every offset and size is checked against the buffer, so a truncated or
// damaged file gives false, never a read outside it. On failure `out` is
// left unchanged and, if `error` is not null, *error says why.
bool DecodeIco(const unsigned char* data, size_t size, IconImage& out,
               std::string* error = nullptr);

}  // namespace tolvane::platform
