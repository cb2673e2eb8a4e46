// Windows icon file decoder.
//
// File layout (all little-endian):
//   ICONDIR        reserved u16 = 0, type u16 = 1, count u16
//   ICONDIRENTRY   count times, 16 bytes: width u8, height u8, colours u8,
//                  reserved u8, planes u16, bit count u16, bytes u32,
//                  offset u32 (of the image from the start of the file)
//   image          BITMAPINFOHEADER (biHeight is twice the image height:
//                  XOR bitmap and AND mask), palette of RGBQUADs for up to
//                  8 bits per pixel, XOR bitmap bottom-up, AND mask (1 bit
//                  per pixel, 1 = transparent) bottom-up; rows padded to
//                  4 bytes. Or a PNG file, which is not supported here.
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
constexpr std::uint32_t kBiRgb = 0;

std::uint16_t U16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t I32(const unsigned char* p) {
  return static_cast<std::int32_t>(U32(p));
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// A bounded view of one image inside the file.
struct Span {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// What the BITMAPINFOHEADER says, checked against the image's bytes.
struct DibLayout {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  std::size_t colours = 0;  // palette entries that pixels may use
  const unsigned char* palette = nullptr;
  const unsigned char* pixels = nullptr;  // XOR bitmap, bottom row first
  const unsigned char* mask = nullptr;    // AND mask, bottom row first
  std::size_t pixelStride = 0;
  std::size_t maskStride = 0;
};

bool EntrySpan(const unsigned char* data, std::size_t size, std::size_t index,
               Span& span, std::string* error) {
  const unsigned char* entry = data + kDirSize + index * kEntrySize;
  const std::uint64_t bytes = U32(entry + 8);
  const std::uint64_t offset = U32(entry + 12);
  if (offset > size || bytes > size - offset) {
    return Fail(error, "icon image " + std::to_string(index) +
                           " lies outside the file (offset " + std::to_string(offset) +
                           ", " + std::to_string(bytes) + " bytes, file " +
                           std::to_string(size) + " bytes)");
  }
  span.data = data + offset;
  span.size = static_cast<std::size_t>(bytes);
  return true;
}

bool ReadLayout(const Span& span, DibLayout& out, std::string* error) {
  if (span.size >= 8 && span.data[0] == 0x89 && span.data[1] == 'P' &&
      span.data[2] == 'N' && span.data[3] == 'G') {
    return Fail(error, "PNG-compressed icon images are not supported");
  }
  if (span.size < kInfoHeaderSize) return Fail(error, "icon image too short for its header");
  const unsigned char* h = span.data;
  const std::uint32_t headerSize = U32(h + 0);
  const std::int32_t width = I32(h + 4);
  const std::int32_t doubleHeight = I32(h + 8);
  const std::uint16_t bitCount = U16(h + 14);
  const std::uint32_t compression = U32(h + 16);
  const std::uint32_t clrUsed = U32(h + 32);

  if (headerSize < kInfoHeaderSize || headerSize > span.size) {
    return Fail(error, "bad bitmap header size " + std::to_string(headerSize));
  }
  if (width <= 0 || width > kMaxSide) {
    return Fail(error, "bad icon width " + std::to_string(width));
  }
  if (doubleHeight <= 0 || doubleHeight % 2 != 0 || doubleHeight / 2 > kMaxSide) {
    return Fail(error, "bad icon height " + std::to_string(doubleHeight) +
                           " (must be twice the image height)");
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 &&
      bitCount != 32) {
    return Fail(error, "unsupported bit count " + std::to_string(bitCount));
  }
  if (compression != kBiRgb) {
    return Fail(error, "unsupported bitmap compression " + std::to_string(compression));
  }

  // The palette: for up to 8 bits per pixel the colours the pixels index;
  // a deeper image may carry an (unused) colour table of biClrUsed entries.
  std::uint64_t paletteEntries;
  std::uint64_t colours = 0;
  if (bitCount <= 8) {
    const std::uint64_t full = std::uint64_t{1} << bitCount;
    if (clrUsed > full) {
      return Fail(error, "palette of " + std::to_string(clrUsed) +
                             " colours for " + std::to_string(bitCount) +
                             " bits per pixel");
    }
    colours = clrUsed == 0 ? full : clrUsed;
    paletteEntries = colours;
  } else {
    paletteEntries = clrUsed;
  }

  const int height = doubleHeight / 2;
  const std::uint64_t pixelStride =
      (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
  const std::uint64_t maskStride = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
  const std::uint64_t paletteOffset = headerSize;
  const std::uint64_t pixelOffset = paletteOffset + paletteEntries * 4;
  const std::uint64_t maskOffset = pixelOffset + pixelStride * height;
  const std::uint64_t end = maskOffset + maskStride * height;
  if (end > span.size) {
    return Fail(error, "icon image truncated: needs " + std::to_string(end) +
                           " bytes, has " + std::to_string(span.size));
  }

  out.width = width;
  out.height = height;
  out.bitCount = bitCount;
  out.colours = static_cast<std::size_t>(colours);
  out.palette = span.data + paletteOffset;
  out.pixels = span.data + pixelOffset;
  out.mask = span.data + maskOffset;
  out.pixelStride = static_cast<std::size_t>(pixelStride);
  out.maskStride = static_cast<std::size_t>(maskStride);
  return true;
}

bool DecodeLayout(const DibLayout& dib, IconImage& image, std::string* error) {
  const std::size_t w = static_cast<std::size_t>(dib.width);
  const std::size_t h = static_cast<std::size_t>(dib.height);
  image.width = dib.width;
  image.height = dib.height;
  image.rgba.assign(w * h * 4, 0);

  // A 32-bit image whose alpha bytes are all zero is an old-style one that
  // relies on the mask alone.
  bool useAlpha = false;
  if (dib.bitCount == 32) {
    for (std::size_t y = 0; y < h && !useAlpha; ++y) {
      const unsigned char* row = dib.pixels + y * dib.pixelStride;
      for (std::size_t x = 0; x < w; ++x) {
        if (row[x * 4 + 3] != 0) {
          useAlpha = true;
          break;
        }
      }
    }
  }

  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t fileRow = h - 1 - y;  // bottom-up in the file
    const unsigned char* row = dib.pixels + fileRow * dib.pixelStride;
    const unsigned char* maskRow = dib.mask + fileRow * dib.maskStride;
    std::uint8_t* outRow = image.rgba.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t b, g, r, a = 255;
      if (dib.bitCount <= 8) {
        std::size_t index;
        switch (dib.bitCount) {
          case 1: index = (row[x / 8] >> (7 - x % 8)) & 1u; break;
          case 4: index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xFu; break;
          default: index = row[x]; break;
        }
        if (index >= dib.colours) {
          return Fail(error, "pixel colour index " + std::to_string(index) +
                                 " outside the palette of " +
                                 std::to_string(dib.colours));
        }
        const unsigned char* entry = dib.palette + index * 4;
        b = entry[0];
        g = entry[1];
        r = entry[2];
      } else if (dib.bitCount == 24) {
        const unsigned char* p = row + x * 3;
        b = p[0];
        g = p[1];
        r = p[2];
      } else {
        const unsigned char* p = row + x * 4;
        b = p[0];
        g = p[1];
        r = p[2];
        if (useAlpha) a = p[3];
      }
      if ((maskRow[x / 8] >> (7 - x % 8)) & 1u) a = 0;
      outRow[x * 4 + 0] = r;
      outRow[x * 4 + 1] = g;
      outRow[x * 4 + 2] = b;
      outRow[x * 4 + 3] = a;
    }
  }
  return true;
}

}  // namespace

bool DecodeIco(const unsigned char* data, size_t size, IconImage& out,
               std::string* error) {
  if (data == nullptr || size < kDirSize) return Fail(error, "icon file too short");
  if (U16(data) != 0 || U16(data + 2) != 1) {
    return Fail(error, "not an icon file (bad reserved or type field)");
  }
  const std::size_t count = U16(data + 4);
  if (count == 0) return Fail(error, "icon file holds no image");
  if (count > (size - kDirSize) / kEntrySize) {
    return Fail(error, "icon directory of " + std::to_string(count) +
                           " entries does not fit in the file");
  }

  // The 32 x 32 image with the most bits per pixel, the first of equals;
  // else the first image.
  std::size_t chosen = 0;
  int bestBits = -1;
  for (std::size_t i = 0; i < count; ++i) {
    Span span;
    DibLayout layout;
    if (!EntrySpan(data, size, i, span, nullptr) || !ReadLayout(span, layout, nullptr)) {
      continue;
    }
    if (layout.width == 32 && layout.height == 32 && layout.bitCount > bestBits) {
      bestBits = layout.bitCount;
      chosen = i;
    }
  }

  Span span;
  DibLayout layout;
  if (!EntrySpan(data, size, chosen, span, error) || !ReadLayout(span, layout, error)) {
    return false;
  }
  IconImage image;
  if (!DecodeLayout(layout, image, error)) return false;
  out = std::move(image);
  return true;
}

}  // namespace tolvane::platform
