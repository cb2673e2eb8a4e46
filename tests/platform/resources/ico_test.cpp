// Tests of the icon decoder (platform/resources/ico.h) and of the program's icon,
// app/MAINICON.ico.
#include "platform/resources/ico.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/source_file.h"

namespace {

using tolvane::platform::DecodeIco;
using tolvane::platform::IconImage;
using tolvane::test::ReadSourceFile;
using Bytes = std::vector<unsigned char>;

std::uint16_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | (static_cast<std::uint32_t>(b.at(at + 1)) << 8) |
         (static_cast<std::uint32_t>(b.at(at + 2)) << 16) |
         (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b.at(at) = static_cast<unsigned char>(v);
  b.at(at + 1) = static_cast<unsigned char>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<unsigned char>(v >> (8 * i));
}
void Append16(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 2);
  Put16(b, b.size() - 2, v);
}
void Append32(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}

Bytes MainIcon() {
  const std::string s = ReadSourceFile("app/MAINICON.ico");
  return Bytes(s.begin(), s.end());
}

// Decodes from an exactly sized heap copy of data[0, n), so that a read past
// its end is a heap overflow that AddressSanitizer reports.
bool DecodeCopy(const Bytes& data, std::size_t n, IconImage& out, std::string* error = nullptr) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[n == 0 ? 1 : n]);
  if (n > 0) std::memcpy(copy.get(), data.data(), n);
  return DecodeIco(n == 0 ? nullptr : copy.get(), n, out, error);
}

// --- A small icon writer for synthetic test files ---------------------------

struct Rgba {
  std::uint8_t r, g, b, a;
};

// One DIB image. For up to 8 bits per pixel `pixels` holds palette indices,
// else 0xAARRGGBB values; `mask` holds 1 for transparent. Both top row first.
struct TestImage {
  int width = 0, height = 0, bitCount = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::vector<std::uint32_t> pixels;
  std::vector<int> mask;
  std::uint32_t clrUsed = 0;
};

Bytes DibBytes(const TestImage& img) {
  Bytes b;
  const std::size_t stride = (static_cast<std::size_t>(img.width) * img.bitCount + 31) / 32 * 4;
  const std::size_t maskStride = (static_cast<std::size_t>(img.width) + 31) / 32 * 4;
  Append32(b, 40);
  Append32(b, static_cast<std::uint32_t>(img.width));
  Append32(b, static_cast<std::uint32_t>(img.height * 2));
  Append16(b, 1);
  Append16(b, static_cast<std::uint32_t>(img.bitCount));
  Append32(b, 0);
  Append32(b, static_cast<std::uint32_t>((stride + maskStride) * img.height));
  Append32(b, 0);
  Append32(b, 0);
  Append32(b, img.clrUsed);
  Append32(b, 0);
  for (std::uint32_t c : img.palette) {
    b.push_back(static_cast<unsigned char>(c));
    b.push_back(static_cast<unsigned char>(c >> 8));
    b.push_back(static_cast<unsigned char>(c >> 16));
    b.push_back(0);
  }
  for (int y = img.height - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < img.width; ++x) {
      const std::uint32_t v = img.pixels.at(static_cast<std::size_t>(y) * img.width + x);
      switch (img.bitCount) {
        case 1: row[x / 8] |= static_cast<unsigned char>((v & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<unsigned char>((v & 15) << (x % 2 == 0 ? 4 : 0)); break;
        case 8: row[x] = static_cast<unsigned char>(v); break;
        case 24:
          row[x * 3] = static_cast<unsigned char>(v);
          row[x * 3 + 1] = static_cast<unsigned char>(v >> 8);
          row[x * 3 + 2] = static_cast<unsigned char>(v >> 16);
          break;
        case 32:
          for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<unsigned char>(v >> (8 * i));
          break;
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  for (int y = img.height - 1; y >= 0; --y) {
    Bytes row(maskStride, 0);
    for (int x = 0; x < img.width; ++x) {
      if (!img.mask.empty() && img.mask.at(static_cast<std::size_t>(y) * img.width + x)) {
        row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// An icon file of the given images (raw image bytes: a DIB or a PNG).
Bytes IcoBytes(const std::vector<Bytes>& images, const std::vector<std::pair<int, int>>& sizes) {
  Bytes b;
  Append16(b, 0);
  Append16(b, 1);
  Append16(b, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    b.push_back(static_cast<unsigned char>(sizes[i].first));
    b.push_back(static_cast<unsigned char>(sizes[i].second));
    b.push_back(0);
    b.push_back(0);
    Append16(b, 1);
    Append16(b, 0);
    Append32(b, static_cast<std::uint32_t>(images[i].size()));
    Append32(b, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const Bytes& img : images) b.insert(b.end(), img.begin(), img.end());
  return b;
}

Bytes IcoOf(const TestImage& img) {
  return IcoBytes({DibBytes(img)}, {{img.width, img.height}});
}

Rgba PixelAt(const IconImage& img, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + x) * 4;
  return {img.rgba.at(i), img.rgba.at(i + 1), img.rgba.at(i + 2), img.rgba.at(i + 3)};
}

void ExpectPixel(const IconImage& img, int x, int y, Rgba want) {
  const Rgba got = PixelAt(img, x, y);
  EXPECT_EQ(std::make_tuple(got.r, got.g, got.b, got.a),
            std::make_tuple(want.r, want.g, want.b, want.a))
      << "pixel (" << x << ", " << y << ")";
}

// --- The program's icon -----------------------------------------------------

TEST(MainIcon, IsOne32x32ImageWith16Colours) {
  const Bytes f = MainIcon();
  ASSERT_GE(f.size(), 22u + 40u);
  EXPECT_EQ(U16(f, 0), 0);      // reserved
  EXPECT_EQ(U16(f, 2), 1);      // type: icon
  EXPECT_EQ(U16(f, 4), 1);      // one image
  EXPECT_EQ(f[6], 32);          // width
  EXPECT_EQ(f[7], 32);          // height
  EXPECT_EQ(f[8], 16);          // colours
  EXPECT_EQ(U16(f, 12), 4);     // bits per pixel
  const std::uint32_t bytes = U32(f, 14);
  const std::uint32_t offset = U32(f, 18);
  EXPECT_EQ(offset, 22u);
  // Header, 16-entry palette, 4-bit XOR bitmap, AND mask.
  EXPECT_EQ(bytes, 40u + 16 * 4 + 32 * 16 + 32 * 4);
  EXPECT_EQ(f.size(), offset + bytes);
  EXPECT_EQ(U32(f, offset + 0), 40u);     // biSize: BITMAPINFOHEADER
  EXPECT_EQ(U32(f, offset + 4), 32u);     // biWidth
  EXPECT_EQ(U32(f, offset + 8), 64u);     // biHeight: XOR and AND
  EXPECT_EQ(U16(f, offset + 12), 1);      // biPlanes
  EXPECT_EQ(U16(f, offset + 14), 4);      // biBitCount
  EXPECT_EQ(U32(f, offset + 16), 0u);     // BI_RGB
  const std::uint32_t clrUsed = U32(f, offset + 32);
  EXPECT_TRUE(clrUsed == 0 || clrUsed == 16) << clrUsed;
}

TEST(MainIcon, DecodesTo32x32WithAtMost16ColoursAndItsMask) {
  const Bytes f = MainIcon();
  IconImage img;
  std::string error;
  ASSERT_TRUE(DecodeIco(f.data(), f.size(), img, &error)) << error;
  ASSERT_EQ(img.width, 32);
  ASSERT_EQ(img.height, 32);
  ASSERT_EQ(img.rgba.size(), 32u * 32u * 4u);

  std::set<std::uint32_t> colours;
  const std::size_t maskAt = 22 + 40 + 64 + 32 * 16;  // AND mask, bottom row first
  int transparent = 0, opaque = 0, bluish = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const Rgba p = PixelAt(img, x, y);
      colours.insert((std::uint32_t{p.r} << 16) | (p.g << 8) | p.b);
      const unsigned char maskByte = f.at(maskAt + (31 - y) * 4 + x / 8);
      const bool masked = (maskByte >> (7 - x % 8)) & 1;
      // Alpha follows the AND mask exactly: 0 where it is set, else opaque.
      EXPECT_EQ(p.a, masked ? 0 : 255) << "pixel (" << x << ", " << y << ")";
      if (masked) {
        ++transparent;
      } else {
        ++opaque;
        if (p.b >= p.r && p.b >= p.g) ++bluish;
      }
    }
  }
  EXPECT_LE(colours.size(), 16u);
  EXPECT_GE(colours.size(), 4u);  // a picture, not a flat square
  // Either an all-opaque square or a shape with transparent surroundings;
  // mostly opaque either way.
  EXPECT_GT(opaque, 32 * 32 / 2);
  EXPECT_EQ(opaque + transparent, 32 * 32);
  // Water: the visible pixels are blue.
  EXPECT_GT(bluish, opaque * 9 / 10);
}

TEST(MainIcon, EveryTruncationFailsCleanly) {
  const Bytes f = MainIcon();
  for (std::size_t n = 0; n < f.size(); ++n) {
    IconImage img;
    std::string error;
    EXPECT_FALSE(DecodeCopy(f, n, img, &error)) << "prefix of " << n << " bytes";
    EXPECT_FALSE(error.empty()) << "prefix of " << n << " bytes";
    EXPECT_EQ(img.width, 0);  // left unchanged
    EXPECT_TRUE(img.rgba.empty());
  }
  IconImage img;
  EXPECT_TRUE(DecodeCopy(f, f.size(), img));
}

TEST(MainIcon, HugeOrBrokenHeaderFieldsFailCleanly) {
  const Bytes f = MainIcon();
  const std::size_t dib = 22;
  struct Field {
    const char* what;
    std::size_t at;
    int width;  // 2 or 4 bytes
    std::uint32_t value;
  };
  const std::vector<Field> fields = {
      {"reserved", 0, 2, 1},
      {"type cursor", 2, 2, 2},
      {"type huge", 2, 2, 0xFFFF},
      {"count 0", 4, 2, 0},
      {"count huge", 4, 2, 0xFFFF},
      {"bytes huge", 14, 4, 0xFFFFFFFF},
      {"bytes one too many", 14, 4, static_cast<std::uint32_t>(f.size() - 22 + 1)},
      {"bytes too few", 14, 4, 100},
      {"bytes 0", 14, 4, 0},
      {"offset huge", 18, 4, 0xFFFFFFFF},
      {"offset past end", 18, 4, static_cast<std::uint32_t>(f.size())},
      {"offset near end", 18, 4, static_cast<std::uint32_t>(f.size() - 1)},
      {"offset shifted", 18, 4, 23},
      {"biSize huge", dib + 0, 4, 0xFFFFFFFF},
      {"biSize small", dib + 0, 4, 12},
      {"biSize 0", dib + 0, 4, 0},
      {"biSize long", dib + 0, 4, 1000},
      {"biWidth huge", dib + 4, 4, 0x7FFFFFFF},
      {"biWidth negative", dib + 4, 4, 0xFFFFFFE0},
      {"biWidth 0", dib + 4, 4, 0},
      {"biWidth 257", dib + 4, 4, 257},
      {"biWidth 64", dib + 4, 4, 64},
      {"biHeight huge", dib + 8, 4, 0x7FFFFFFE},
      {"biHeight negative", dib + 8, 4, 0xFFFFFFC0},
      {"biHeight odd", dib + 8, 4, 63},
      {"biHeight 0", dib + 8, 4, 0},
      {"biHeight 128", dib + 8, 4, 128},
      {"biBitCount huge", dib + 14, 2, 0xFFFF},
      {"biBitCount 0", dib + 14, 2, 0},
      {"biBitCount 32", dib + 14, 2, 32},
      {"biBitCount 8", dib + 14, 2, 8},
      {"biCompression RLE4", dib + 16, 4, 2},
      {"biCompression huge", dib + 16, 4, 0xFFFFFFFF},
      {"biClrUsed huge", dib + 32, 4, 0xFFFFFFFF},
      {"biClrUsed 17", dib + 32, 4, 17},
  };
  for (const Field& field : fields) {
    Bytes broken = f;
    if (field.width == 2) {
      Put16(broken, field.at, field.value);
    } else {
      Put32(broken, field.at, field.value);
    }
    IconImage img;
    std::string error;
    EXPECT_FALSE(DecodeCopy(broken, broken.size(), img, &error)) << field.what;
    EXPECT_FALSE(error.empty()) << field.what;
    // And also with the error string left out.
    EXPECT_FALSE(DecodeCopy(broken, broken.size(), img)) << field.what;
  }
}

TEST(MainIcon, AnySingleByteDamageIsHandled) {
  const Bytes f = MainIcon();
  for (std::size_t at = 0; at < f.size(); ++at) {
    for (unsigned char v : {0x00, 0x7F, 0x80, 0xFF}) {
      Bytes broken = f;
      broken[at] = v;
      IconImage img;
      if (DecodeCopy(broken, broken.size(), img)) {
        ASSERT_GT(img.width, 0) << at;
        ASSERT_GT(img.height, 0) << at;
        ASSERT_EQ(img.rgba.size(), static_cast<std::size_t>(img.width) * img.height * 4) << at;
      }
    }
  }
}

// --- Synthetic icons ----------------------------------------------------------

TEST(IcoDecoder, OneBitPerPixelWithMask) {
  TestImage t;
  t.width = 3;  // rows padded to 4 bytes
  t.height = 2;
  t.bitCount = 1;
  t.palette = {0x102030, 0xF0E0D0};
  t.pixels = {0, 1, 1,
              1, 0, 0};
  t.mask = {0, 0, 1,
            0, 0, 0};
  const Bytes f = IcoOf(t);
  IconImage img;
  std::string error;
  ASSERT_TRUE(DecodeIco(f.data(), f.size(), img, &error)) << error;
  ASSERT_EQ(img.width, 3);
  ASSERT_EQ(img.height, 2);
  ExpectPixel(img, 0, 0, {0x10, 0x20, 0x30, 255});
  ExpectPixel(img, 1, 0, {0xF0, 0xE0, 0xD0, 255});
  EXPECT_EQ(PixelAt(img, 2, 0).a, 0);  // masked
  ExpectPixel(img, 0, 1, {0xF0, 0xE0, 0xD0, 255});
  ExpectPixel(img, 1, 1, {0x10, 0x20, 0x30, 255});
  ExpectPixel(img, 2, 1, {0x10, 0x20, 0x30, 255});
}

TEST(IcoDecoder, FourBitsPerPixelTopRowFirst) {
  TestImage t;
  t.width = 5;
  t.height = 3;
  t.bitCount = 4;
  for (std::uint32_t i = 0; i < 16; ++i) t.palette.push_back(i * 0x100000 + i * 0x10 + 1);
  for (int i = 0; i < 15; ++i) t.pixels.push_back(static_cast<std::uint32_t>(i));
  const Bytes f = IcoOf(t);
  IconImage img;
  std::string error;
  ASSERT_TRUE(DecodeIco(f.data(), f.size(), img, &error)) << error;
  ASSERT_EQ(img.width, 5);
  ASSERT_EQ(img.height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t i = static_cast<std::uint8_t>(y * 5 + x);
      ExpectPixel(img, x, y, {static_cast<std::uint8_t>(i * 0x10), 0,
                              static_cast<std::uint8_t>(i * 0x10 + 1), 255});
    }
  }
}

TEST(IcoDecoder, EightBitsPerPixelWithShortPalette) {
  TestImage t;
  t.width = 2;
  t.height = 2;
  t.bitCount = 8;
  t.clrUsed = 3;
  t.palette = {0xFF0000, 0x00FF00, 0x0000FF};
  t.pixels = {0, 1,
              2, 1};
  t.mask = {0, 1,
            0, 0};
  const Bytes f = IcoOf(t);
  IconImage img;
  std::string error;
  ASSERT_TRUE(DecodeIco(f.data(), f.size(), img, &error)) << error;
  ExpectPixel(img, 0, 0, {255, 0, 0, 255});
  EXPECT_EQ(PixelAt(img, 1, 0).a, 0);
  ExpectPixel(img, 0, 1, {0, 0, 255, 255});
  ExpectPixel(img, 1, 1, {0, 255, 0, 255});

  // An index beyond the palette is an error, not a read past it.
  t.pixels[3] = 200;
  const Bytes bad = IcoOf(t);
  error.clear();
  EXPECT_FALSE(DecodeCopy(bad, bad.size(), img, &error));
  EXPECT_NE(error.find("palette"), std::string::npos) << error;
}

TEST(IcoDecoder, ThirtyTwoBitsKeepStraightAlphaAndApplyMask) {
  TestImage t;
  t.width = 2;
  t.height = 2;
  t.bitCount = 32;
  t.pixels = {0x80112233, 0xFF445566,
              0x00778899, 0x40AABBCC};
  t.mask = {0, 0,
            0, 1};
  const Bytes f = IcoOf(t);
  IconImage img;
  std::string error;
  ASSERT_TRUE(DecodeIco(f.data(), f.size(), img, &error)) << error;
  ExpectPixel(img, 0, 0, {0x11, 0x22, 0x33, 0x80});
  ExpectPixel(img, 1, 0, {0x44, 0x55, 0x66, 0xFF});
  ExpectPixel(img, 0, 1, {0x77, 0x88, 0x99, 0x00});
  EXPECT_EQ(PixelAt(img, 1, 1).a, 0);  // masked although its alpha is 0x40
}

TEST(IcoDecoder, ThirtyTwoBitsWithoutAlphaUseTheMask) {
  TestImage t;
  t.width = 2;
  t.height = 1;
  t.bitCount = 32;
  t.pixels = {0x00112233, 0x00445566};
  t.mask = {1, 0};
  const Bytes f = IcoOf(t);
  IconImage img;
  std::string error;
  ASSERT_TRUE(DecodeIco(f.data(), f.size(), img, &error)) << error;
  EXPECT_EQ(PixelAt(img, 0, 0).a, 0);
  ExpectPixel(img, 1, 0, {0x44, 0x55, 0x66, 255});
}

TEST(IcoDecoder, TwentyFourBits) {
  TestImage t;
  t.width = 3;
  t.height = 1;
  t.bitCount = 24;
  t.pixels = {0x010203, 0x040506, 0x070809};
  const Bytes f = IcoOf(t);
  IconImage img;
  std::string error;
  ASSERT_TRUE(DecodeIco(f.data(), f.size(), img, &error)) << error;
  ExpectPixel(img, 0, 0, {1, 2, 3, 255});
  ExpectPixel(img, 2, 0, {7, 8, 9, 255});
}

TestImage Solid(int side, int bitCount, std::uint32_t colour) {
  TestImage t;
  t.width = side;
  t.height = side;
  t.bitCount = bitCount;
  if (bitCount <= 8) {
    t.palette.assign(std::size_t{1} << bitCount, 0);
    t.palette[1] = colour;
    t.pixels.assign(static_cast<std::size_t>(side) * side, 1);
  } else {
    t.pixels.assign(static_cast<std::size_t>(side) * side, colour | 0xFF000000u);
  }
  return t;
}

TEST(IcoDecoder, PicksTheBest32x32Image) {
  const Bytes small = DibBytes(Solid(16, 8, 0x111111));
  const Bytes four = DibBytes(Solid(32, 4, 0x222222));
  const Bytes deep = DibBytes(Solid(32, 32, 0x333333));
  const Bytes eight = DibBytes(Solid(32, 8, 0x444444));
  const Bytes big = DibBytes(Solid(48, 32, 0x555555));
  const Bytes f = IcoBytes({small, four, deep, eight, big},
                           {{16, 16}, {32, 32}, {32, 32}, {32, 32}, {48, 48}});
  IconImage img;
  std::string error;
  ASSERT_TRUE(DecodeIco(f.data(), f.size(), img, &error)) << error;
  EXPECT_EQ(img.width, 32);
  ExpectPixel(img, 0, 0, {0x33, 0x33, 0x33, 255});

  // Without a 32 x 32 image: the first one.
  const Bytes g = IcoBytes({small, big}, {{16, 16}, {48, 48}});
  ASSERT_TRUE(DecodeIco(g.data(), g.size(), img, &error)) << error;
  EXPECT_EQ(img.width, 16);
  ExpectPixel(img, 0, 0, {0x11, 0x11, 0x11, 255});

  // A broken 32 x 32 image does not stand in the way of a good one.
  Bytes brokenDeep = deep;
  Put32(brokenDeep, 16, 7);  // unknown compression
  const Bytes h = IcoBytes({small, brokenDeep, four}, {{16, 16}, {32, 32}, {32, 32}});
  ASSERT_TRUE(DecodeIco(h.data(), h.size(), img, &error)) << error;
  EXPECT_EQ(img.width, 32);
  ExpectPixel(img, 0, 0, {0x22, 0x22, 0x22, 255});
}

TEST(IcoDecoder, RejectsPngImages) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.resize(64, 0);
  const Bytes f = IcoBytes({png}, {{32, 32}});
  IconImage img;
  std::string error;
  EXPECT_FALSE(DecodeIco(f.data(), f.size(), img, &error));
  EXPECT_NE(error.find("PNG"), std::string::npos) << error;
}

TEST(IcoDecoder, RejectsNonIcons) {
  IconImage img;
  std::string error;
  EXPECT_FALSE(DecodeIco(nullptr, 0, img, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(DecodeIco(nullptr, 100, img, &error));
  const Bytes b = {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
  EXPECT_FALSE(DecodeCopy(b, b.size(), img, &error));
}

TEST(IcoDecoder, SyntheticTruncationsFailCleanly) {
  TestImage t = Solid(32, 32, 0x123456);
  t.mask.assign(32 * 32, 0);
  t.mask[5] = 1;
  const std::vector<Bytes> files = {
      IcoOf(t),
      IcoOf(Solid(17, 1, 0xFFFFFF)),
      IcoOf(Solid(9, 8, 0xABCDEF)),
  };
  for (const Bytes& f : files) {
    for (std::size_t n = 0; n < f.size(); ++n) {
      IconImage img;
      EXPECT_FALSE(DecodeCopy(f, n, img)) << "prefix of " << n << " of " << f.size();
    }
    IconImage img;
    std::string error;
    EXPECT_TRUE(DecodeCopy(f, f.size(), img, &error)) << error;
  }

  // Two images: cut into the first, nothing decodes; cut into the second
  // (the 32 x 32 one), the first is all that is left.
  const Bytes first = DibBytes(Solid(16, 4, 1));
  const Bytes f = IcoBytes({first, DibBytes(Solid(32, 8, 2))}, {{16, 16}, {32, 32}});
  const std::size_t firstEnd = 6 + 2 * 16 + first.size();
  for (std::size_t n = 0; n < f.size(); ++n) {
    IconImage img;
    std::string error;
    if (n < firstEnd) {
      EXPECT_FALSE(DecodeCopy(f, n, img)) << "prefix of " << n;
    } else {
      ASSERT_TRUE(DecodeCopy(f, n, img, &error)) << "prefix of " << n << ": " << error;
      EXPECT_EQ(img.width, 16) << "prefix of " << n;
    }
  }
  IconImage img;
  ASSERT_TRUE(DecodeCopy(f, f.size(), img));
  EXPECT_EQ(img.width, 32);
}

}  // namespace
