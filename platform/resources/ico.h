// Decoder for Windows icon files (.ico), enough for the program's icon
// MAINICON: palettised (1, 4 or 8 bits per pixel) and 24/32-bit BGRA DIB
// images with their AND mask. PNG-compressed images are not supported.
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

// Decodes one image of the icon file in data[0, size): the 32 x 32 image
// with the most colours if the file has one, otherwise the first image.
// Pixels set in the AND mask get alpha 0; the others are opaque, or keep the
// alpha of a 32-bit image that has an alpha channel.
//
// Every offset and size is checked against the buffer, so a truncated or
// hostile file gives false, never a read outside it. On failure `out` is
// left unchanged and, if `error` is not null, *error says why.
bool DecodeIco(const unsigned char* data, size_t size, IconImage& out,
               std::string* error = nullptr);

}  // namespace tolvane::platform
