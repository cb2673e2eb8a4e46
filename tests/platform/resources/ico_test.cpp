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

// Checks the icon decoder in two ways: on the program's own icon, whole, cut short and damaged,
// and on small icons built here byte by byte. Little-endian readers and writers serve both: the
// tests read the expected header, palette and mask straight from the file's bytes, patch single
// fields, or assemble a new file from a TestImage. Most decodes go through DecodeCopy, so that an
// overrun shows under AddressSanitizer, and PixelAt picks out the results to compare. Offsets are
// bounds-checked, so a wrong one throws instead of reading stray memory.
std::uint16_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
// Each byte is widened to unsigned before its shift; a plain byte would promote to int, and one of
// 0x80 or more shifted by 24 would reach the sign bit.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | (static_cast<std::uint32_t>(b.at(at + 1)) << 8) |
         (static_cast<std::uint32_t>(b.at(at + 2)) << 16) |
         (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}
// Overwrites in place and keeps the low 16 bits of v; the vector must already reach at + 1.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b.at(at) = static_cast<unsigned char>(v);
  b.at(at + 1) = static_cast<unsigned char>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<unsigned char>(v >> (8 * i));
}
// Grows the vector first, since Put16 only writes to bytes that exist.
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
  // n must not exceed data.size(). For n = 0 the decoder gets a null pointer with length zero, and
  // the one byte allocated is never passed on.
  std::unique_ptr<unsigned char[]> copy(new unsigned char[n == 0 ? 1 : n]);
  if (n > 0) std::memcpy(copy.get(), data.data(), n);
  return DecodeIco(n == 0 ? nullptr : copy.get(), n, out, error);
}

// --- A small icon writer for synthetic test files ---------------------------

struct Rgba {
  std::uint8_t r, g, b, a;
};

// One 16-colour DIB image: `pixels` holds palette indices, `mask` 1 for
// transparent, both top row first. clrUsed 0 stores all 16 palette entries.
struct TestImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB, clrUsed entries (16 when 0)
  std::vector<std::uint32_t> pixels;
  std::vector<int> mask;
  std::uint32_t clrUsed = 0;
};

// Writes header, palette, colour rows and mask rows in that order. `pixels` needs width * height
// entries, and so does `mask` unless it is empty; the palette is written as it stands, so its
// length has to agree with clrUsed.
Bytes DibBytes(const TestImage& img) {
  Bytes b;
  // Rows are padded to whole 32-bit units. At width 9 the colours take 36 bits, (36 + 31) / 32 * 4
  // = 8 bytes, and the mask takes 9 bits, (9 + 31) / 32 * 4 = 4 bytes.
  const std::size_t stride = (static_cast<std::size_t>(img.width) * 4 + 31) / 32 * 4;
  const std::size_t maskStride = (static_cast<std::size_t>(img.width) + 31) / 32 * 4;
  Append32(b, 40);
  Append32(b, static_cast<std::uint32_t>(img.width));
  // The header's height counts the colour rows and the mask rows together, so a 3-row image says
  // 6.
  Append32(b, static_cast<std::uint32_t>(img.height * 2));
  Append16(b, 1);
  Append16(b, 4);
  Append32(b, 0);
  Append32(b, static_cast<std::uint32_t>((stride + maskStride) * img.height));
  Append32(b, 0);
  Append32(b, 0);
  Append32(b, img.clrUsed);
  Append32(b, 0);
  // Entries are stored blue, green, red, zero: 0xFF0000 becomes 00 00 FF 00.
  for (std::uint32_t c : img.palette) {
    b.push_back(static_cast<unsigned char>(c));
    b.push_back(static_cast<unsigned char>(c >> 8));
    b.push_back(static_cast<unsigned char>(c >> 16));
    b.push_back(0);
  }
  // The file holds the bottom row first while TestImage holds the top row first, so y runs
  // downwards.
  for (int y = img.height - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < img.width; ++x) {
      const std::uint32_t v = img.pixels.at(static_cast<std::size_t>(y) * img.width + x);
      // Two pixels share a byte, the left one in the high half: indices 1 and 2 give 0x12. An odd
      // width leaves the last low half zero.
      row[x / 2] |= static_cast<unsigned char>((v & 15) << (x % 2 == 0 ? 4 : 0));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  for (int y = img.height - 1; y >= 0; --y) {
    Bytes row(maskStride, 0);
    for (int x = 0; x < img.width; ++x) {
      // An empty mask still writes its rows, all zero, which makes every pixel opaque.
      if (!img.mask.empty() && img.mask.at(static_cast<std::size_t>(y) * img.width + x)) {
        // The leftmost pixel is the top bit, so x = 8 sets 0x80 in the row's second byte.
        row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// An icon file of one image.
Bytes IcoOf(const TestImage& img) {
  const Bytes dib = DibBytes(img);
  Bytes b;
  Append16(b, 0);
  Append16(b, 1);
  Append16(b, 1);
  // The directory holds each dimension in a single byte, so test images must stay below 256 pixels
  // a side.
  b.push_back(static_cast<unsigned char>(img.width));
  b.push_back(static_cast<unsigned char>(img.height));
  b.push_back(16);
  b.push_back(0);
  Append16(b, 1);
  Append16(b, 4);
  Append32(b, static_cast<std::uint32_t>(dib.size()));
  // The image starts right after the 6-byte file header and the one 16-byte directory entry: 6 +
  // 16 = 22.
  Append32(b, 22);
  b.insert(b.end(), dib.begin(), dib.end());
  return b;
}

Rgba PixelAt(const IconImage& img, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + x) * 4;
  return {img.rgba.at(i), img.rgba.at(i + 1), img.rgba.at(i + 2), img.rgba.at(i + 3)};
}

// --- The program's icon -----------------------------------------------------

TEST(MainIcon, IsOne32x32ImageWith16Colours) {
  const Bytes f = MainIcon();
  // The directory and the bitmap header must be there before their fields are read below.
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
  // No bytes follow the image: 22 + 744 = 766. The truncation test relies on this, since cutting
  // even one byte then cuts the image.
  EXPECT_EQ(f.size(), offset + bytes);
  EXPECT_EQ(U32(f, offset + 0), 40u);     // biSize: BITMAPINFOHEADER
  EXPECT_EQ(U32(f, offset + 4), 32u);     // biWidth
  EXPECT_EQ(U32(f, offset + 8), 64u);     // biHeight: XOR and AND
  EXPECT_EQ(U16(f, offset + 12), 1);      // biPlanes
  EXPECT_EQ(U16(f, offset + 14), 4);      // biBitCount
  EXPECT_EQ(U32(f, offset + 16), 0u);     // BI_RGB
  const std::uint32_t clrUsed = U32(f, offset + 32);
  // Zero stands for the full palette of a 4-bit image, so both values mean 16 entries.
  EXPECT_TRUE(clrUsed == 0 || clrUsed == 16) << clrUsed;
}

// Works out each pixel's expected colour and alpha from the file's bytes with its own arithmetic,
// so the decoder is not compared with itself.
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
      // Mask rows are 4 bytes, bottom first. Pixel (9, 0) is in byte 638 + 31 * 4 + 1 = 763, and
      // the shift of 7 - 1 = 6 brings down its bit.
      const unsigned char maskByte = f.at(maskAt + (31 - y) * 4 + x / 8);
      const bool masked = (maskByte >> (7 - x % 8)) & 1;
      // The colour is the palette entry (BGR0 at 22 + 40) of the pixel's
      // 4-bit index (bottom row first, high nibble first).
      const unsigned char pair = f.at(22 + 40 + 64 + (31 - y) * 16 + x / 2);
      // Index 5 gives entry 62 + 20 = 82, with blue at 82, green at 83 and red at 84.
      const std::size_t entry = 22 + 40 + 4 * ((x % 2 == 0 ? pair >> 4 : pair) & 0xF);
      // Masked pixels are compared too: transparency must not change their colour.
      EXPECT_EQ(std::make_tuple(p.r, p.g, p.b), std::make_tuple(f.at(entry + 2), f.at(entry + 1), f.at(entry)))
          << "pixel (" << x << ", " << y << ")";
      // Alpha follows the AND mask exactly: 0 where it is set, else opaque.
      EXPECT_EQ(p.a, masked ? 0 : 255) << "pixel (" << x << ", " << y << ")";
      if (masked) {
        ++transparent;
      } else {
        ++opaque;
        // Ties count as bluish, so black, grey and white pass as well.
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

// Every proper prefix must be refused with a reason and leave the output untouched; the whole
// file, decoded the same way at the end, shows that the cut alone causes the failure.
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

// Breaks one field at a time in an otherwise good icon, so each refusal is due to that field
// alone.
TEST(MainIcon, HugeOrBrokenHeaderFieldsFailCleanly) {
  const Bytes f = MainIcon();
  const std::size_t dib = 22;
  struct Field {
    const char* what;
    std::size_t at;
    int width;  // 2 or 4 bytes
    std::uint32_t value;
  };
  // Several values miss by the least possible: 745 bytes from offset 22, or 744 from offset 23,
  // end at 767 in a file of 766. The negative sizes are the right ones with the sign turned:
  // 0xFFFFFFE0 is -32 and 0xFFFFFFC0 is -64.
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

// Damage may be refused or decoded, as a changed colour still makes a valid icon. What is required
// is that a success reports positive dimensions and a buffer that matches them.
TEST(MainIcon, AnySingleByteDamageIsHandled) {
  const Bytes f = MainIcon();
  for (std::size_t at = 0; at < f.size(); ++at) {
    // In the top byte of a 32-bit field, 0x7F makes a huge positive number, while 0x80 and 0xFF
    // make negative ones if it is read as signed.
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

// Each pixel has its palette colour, top row first, and alpha 0 exactly where
// the mask is set; rows of odd width and of more than 8 pixels are padded.
TEST(IcoDecoder, PixelsFollowPaletteAndMask) {
  std::vector<std::uint32_t> sixteen;
  // Colour 3 is 0x300031: red and blue differ in every entry, so a decoder that swaps them is
  // caught.
  for (std::uint32_t i = 0; i < 16; ++i) sixteen.push_back(i * 0x100000 + i * 0x10 + 1);
  struct Case {
    const char* what;
    TestImage image;
  };
  const std::vector<Case> cases = {
      {"5 x 3, every colour once", {5, 3, sixteen, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}, 0}},
      {"3 x 2 with a mask", {3, 2, sixteen, {0, 15, 15, 15, 0, 0}, {0, 0, 1, 1, 0, 0}, 0}},
      {"2 x 2, a palette of 3", {2, 2, {0xFF0000, 0x00FF00, 0x0000FF}, {0, 1, 2, 1}, {0, 1, 0, 0}, 3}},
      {"9 x 1, mask in its second byte", {9, 1, sixteen, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 0, 0, 0, 0, 0, 1, 1}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TestImage& t = c.image;
    const Bytes f = IcoOf(t);
    IconImage img;
    std::string error;
    ASSERT_TRUE(DecodeCopy(f, f.size(), img, &error)) << error;
    ASSERT_EQ(img.width, t.width);
    ASSERT_EQ(img.height, t.height);
    ASSERT_EQ(img.rgba.size(), static_cast<std::size_t>(t.width) * t.height * 4);
    for (int y = 0; y < t.height; ++y) {
      for (int x = 0; x < t.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * t.width + x;
        const std::uint32_t c = t.palette.at(t.pixels[i]);
        // An empty mask means that no pixel is transparent, as in DibBytes.
        const bool masked = !t.mask.empty() && t.mask[i];
        const Rgba p = PixelAt(img, x, y);
        EXPECT_EQ(std::make_tuple(p.r, p.g, p.b, p.a),
                  std::make_tuple(static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                  static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(masked ? 0 : 255)))
            << "pixel (" << x << ", " << y << ")";
      }
    }
  }
}

// What the program's icon is not made of is refused with a reason, as is an
// index beyond a short palette.
TEST(IcoDecoder, RefusesWhatIsNotASixteenColourIcon) {
  // Index 3 is the first one past a palette of three, and fits in 4 bits.
  TestImage shortPalette{2, 1, {0xFF0000, 0x00FF00, 0x0000FF}, {0, 3}, {}, 3};
  Bytes eightBits = IcoOf(TestImage{2, 1, std::vector<std::uint32_t>(16, 0), {0, 1}, {}, 0});
  // Only the bitmap header changes; the directory entry still says 4 bits.
  Put16(eightBits, 22 + 14, 8);
  Bytes png = IcoOf(TestImage{2, 1, std::vector<std::uint32_t>(16, 0), {0, 1}, {}, 0});
  const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The signature covers the header size and the width, so the size reads as 0x474E5089 and the
  // image is refused for that.
  std::memcpy(png.data() + 22, signature, sizeof signature);
  struct Case {
    const char* what;
    Bytes file;
    const char* reason;  // a part of the error
  };
  // The bitmap file is 22 bytes long, as much as a header and one directory entry, so its opening
  // letters are what give it away.
  const std::vector<Case> cases = {
      {"an index beyond the palette", IcoOf(shortPalette), "outside the palette of 3"},
      {"8 bits per pixel", eightBits, "unsupported bit count 8"},
      {"a PNG image", png, "bad bitmap header size"},
      {"a bitmap file", {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not an icon file"},
  };
  for (const Case& c : cases) {
    IconImage img;
    std::string error;
    EXPECT_FALSE(DecodeCopy(c.file, c.file.size(), img, &error)) << c.what;
    // The reason is checked as well, so that a file refused for some other fault does not pass.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(img.rgba.empty()) << c.what;
  }
  IconImage img;
  std::string error;
  EXPECT_FALSE(DecodeIco(nullptr, 0, img, &error));
  EXPECT_FALSE(error.empty());
  // A null pointer is refused even when the length claims 100 bytes.
  EXPECT_FALSE(DecodeIco(nullptr, 100, img, &error));
}

}  // namespace
