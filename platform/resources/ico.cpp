// Windows icon file decoder, for the 16-colour images the program's icon
// is made of.
//
// File layout (all little-endian):
//   ICONDIR        reserved u16 = 0, type u16 = 1, count u16
//   ICONDIRENTRY   count times, 16 bytes: width u8, height u8, colours u8,
//                  reserved u8, planes u16, bit count u16, bytes u32,
//                  offset u32 (of the image from the start of the file)
//   image          BITMAPINFOHEADER (biHeight is twice the image height:
//                  XOR bitmap and AND mask), a palette of biClrUsed RGBQUADs
//                  (16 when 0), the 4-bit XOR bitmap bottom-up, the AND mask
//                  (1 bit per pixel, 1 = transparent) bottom-up; rows padded
//                  to 4 bytes.
// Other bit depths, compressed and PNG images are refused.
#include "platform/resources/ico.h"

#include <cstdint>
#include <string>
#include <utility>

namespace tolvane::platform {

namespace {

constexpr std::size_t kDirSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::int32_t kMaxSide = 256;  // the largest icon image there is
constexpr std::uint32_t kColours = 16;  // 4 bits per pixel

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t I32(const unsigned char* p) { return static_cast<std::int32_t>(U32(p)); }

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

bool DecodeIco(const unsigned char* data, size_t size, IconImage& out, std::string* error) {
  if (data == nullptr || size < kDirSize + kEntrySize) return Fail(error, "icon file too short");
  if (U16(data) != 0 || U16(data + 2) != 1) return Fail(error, "not an icon file (bad reserved or type field)");
  const std::size_t count = U16(data + 4);
  if (count == 0) return Fail(error, "icon file holds no image");
  if (count > (size - kDirSize) / kEntrySize) {
    return Fail(error, "icon directory of " + std::to_string(count) + " entries does not fit in the file");
  }

  // The first image, inside the file.
  const unsigned char* entry = data + kDirSize;
  const std::uint64_t bytes = U32(entry + 8);
  const std::uint64_t offset = U32(entry + 12);
  if (offset > size || bytes > size - offset) {
    return Fail(error, "icon image lies outside the file (offset " + std::to_string(offset) + ", " +
                           std::to_string(bytes) + " bytes, file " + std::to_string(size) + " bytes)");
  }
  const unsigned char* dib = data + offset;
  if (bytes < kInfoHeaderSize) return Fail(error, "icon image too short for its header");

  const std::uint32_t headerSize = U32(dib + 0);
  const std::int32_t width = I32(dib + 4);
  const std::int32_t doubleHeight = I32(dib + 8);
  const std::uint16_t bitCount = U16(dib + 14);
  const std::uint32_t compression = U32(dib + 16);
  const std::uint32_t clrUsed = U32(dib + 32);
  if (headerSize < kInfoHeaderSize || headerSize > bytes) {
    return Fail(error, "bad bitmap header size " + std::to_string(headerSize));
  }
  if (width <= 0 || width > kMaxSide) return Fail(error, "bad icon width " + std::to_string(width));
  if (doubleHeight <= 0 || doubleHeight % 2 != 0 || doubleHeight / 2 > kMaxSide) {
    return Fail(error, "bad icon height " + std::to_string(doubleHeight) + " (must be twice the image height)");
  }
  if (bitCount != 4) return Fail(error, "unsupported bit count " + std::to_string(bitCount) + " (16 colours expected)");
  if (compression != 0) return Fail(error, "unsupported bitmap compression " + std::to_string(compression));
  if (clrUsed > kColours) return Fail(error, "palette of " + std::to_string(clrUsed) + " colours for 16-colour pixels");
  const std::uint32_t colours = clrUsed == 0 ? kColours : clrUsed;

  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(doubleHeight / 2);
  const std::size_t pixelStride = (w * 4 + 31) / 32 * 4;
  const std::size_t maskStride = (w + 31) / 32 * 4;
  const unsigned char* palette = dib + headerSize;
  const unsigned char* pixels = palette + colours * 4;
  const unsigned char* mask = pixels + pixelStride * h;
  const std::uint64_t end = headerSize + colours * 4 + (pixelStride + maskStride) * h;
  if (end > bytes) {
    return Fail(error, "icon image truncated: needs " + std::to_string(end) + " bytes, has " + std::to_string(bytes));
  }

  IconImage image;
  image.width = width;
  image.height = static_cast<int>(h);
  image.rgba.resize(w * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t fileRow = h - 1 - y;  // bottom-up in the file
    const unsigned char* row = pixels + fileRow * pixelStride;
    const unsigned char* maskRow = mask + fileRow * maskStride;
    std::uint8_t* outRow = image.rgba.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xFu;
      if (index >= colours) {
        return Fail(error, "pixel colour index " + std::to_string(index) + " outside the palette of " +
                               std::to_string(colours));
      }
      const unsigned char* bgr = palette + index * 4;
      outRow[x * 4 + 0] = bgr[2];
      outRow[x * 4 + 1] = bgr[1];
      outRow[x * 4 + 2] = bgr[0];
      outRow[x * 4 + 3] = ((maskRow[x / 8] >> (7 - x % 8)) & 1u) ? 0 : 255;
    }
  }
  out = std::move(image);
  return true;
}

}  // namespace tolvane::platform
