/*
 * Checks a bitmap that stores its pixels in a chosen format, either the display's or a palette or
 * mask format, and that reads and writes BMP bytes. Small builders make formats, bitmaps and file
 * models, and the tests compare what comes back with a brute-force nearest-colour search, with
 * hand-worked pixels, or with Qt's own BMP reader. Tables of cases drive the larger tests: one for
 * formats that must survive a round trip, one for files to decode and one for files to refuse. A
 * refused file or format must leave the bitmap as it was, so those tests set up a recognisable
 * state first and compare it afterwards.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pictures/FrameBitmap.h"
#include "tests/common/TestFiles.h"

namespace {

using TPixelFormat = TFrameBitmap::TPixelFormat;
// Alpha is 0xFF here because pixels are compared as whole QRgb values, and the bitmap is expected
// to report them opaque.
constexpr QRgb White = 0xFFFFFFFF;

// Builds a ramp whose channels differ (red rises, green rises at half the rate, blue falls), so
// swapped channels show up. With 5 entries, entry 1 is 1 * 255 / 4 = 63, giving (63, 31, 192).
std::vector<QRgb> GreyPalette(int entries) {
  std::vector<QRgb> palette;
  for (int i = 0; i < entries; ++i) {
    // A single entry would divide by zero, so it is taken as 0.
    const int v = entries == 1 ? 0 : i * 255 / (entries - 1);
    palette.push_back(qRgb(v, v / 2, 255 - v));
  }
  return palette;
}

// Leaves the masks at their defaults; a palette format is described by its depth and table alone.
TPixelFormat PaletteFormat(int bits, std::vector<QRgb> palette) {
  TPixelFormat f;
  f.BitsPerPixel = bits;
  f.Display = false;
  f.Palette = std::move(palette);
  return f;
}

// Leaves the palette empty. Masks are taken as given, even invalid ones, because the refusal tests
// build their bad formats here too.
TPixelFormat MaskFormat(int bits, uint32_t r, uint32_t g, uint32_t b) {
  TPixelFormat f;
  f.BitsPerPixel = bits;
  f.Display = false;
  f.RedMask = r;
  f.GreenMask = g;
  f.BlueMask = b;
  return f;
}

// The nearest colour a format holds, found by brute force.
QRgb Oracle(const TPixelFormat &f, QRgb c) {
  // These formats hold all 24 colour bits, so nothing is rounded; only the alpha is forced to
  // opaque, as the bitmap reports it.
  if (f.Display || f.BitsPerPixel == 24) return c | 0xFF000000;
  if (f.BitsPerPixel <= 8) {
    QRgb best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (QRgb p : f.Palette) {
      const int d = (qRed(p) - qRed(c)) * (qRed(p) - qRed(c)) +
                    (qGreen(p) - qGreen(c)) * (qGreen(p) - qGreen(c)) +
                    (qBlue(p) - qBlue(c)) * (qBlue(p) - qBlue(c));
      // The strict comparison keeps the earlier entry on a tie, which is the rule the bitmap
      // itself must follow.
      if (d < bestDistance) {
        bestDistance = d;
        best = p;
      }
    }
    return best | 0xFF000000;
  }
  auto nearestLevel = [](uint32_t mask, int wanted) {
    // An absent channel reads as 0. Leaving here also avoids shifting by 32, which is what
    // countr_zero gives for a zero mask.
    if (mask == 0) return 0;
    // Moving the mask down to bit 0 gives the largest value the field can hold: 0x07E0 >> 5 is 63.
    const uint64_t top = mask >> std::countr_zero(mask);
    // 1000 is above the largest possible distance of 255, so the first level tried is accepted.
    int best = 0, bestDistance = 1000;
    // The counter has 64 bits so that the loop would still end for a mask filling all 32 bits,
    // where a 32-bit counter would wrap before passing top.
    for (uint64_t v = 0; v <= top; ++v) {
      // Spreads the field's values evenly over 0 to 255. In a 5-bit field the value 1 becomes 255
      // / 31 = 8.2, rounded to 8.
      const int level =
          static_cast<int>(std::lround(static_cast<double>(v) * 255.0 / static_cast<double>(top)));
      if (std::abs(level - wanted) < bestDistance) {
        bestDistance = std::abs(level - wanted);
        best = level;
      }
    }
    return best;
  };
  return qRgb(nearestLevel(f.RedMask, qRed(c)), nearestLevel(f.GreenMask, qGreen(c)),
              nearestLevel(f.BlueMask, qBlue(c)));
}

// The width is set while the height is still 0, so the bitmap has to remember one side while it
// has no pixels.
TFrameBitmap MakeBitmap(int w, int h) {
  TFrameBitmap b;
  b.SetWidth(w);
  b.SetHeight(h);
  return b;
}

// Gives neighbouring pixels clearly different colours, so a shifted or swapped pixel is noticed:
// (0, 0) is (0, 3, 200) and (1, 0) is (53, 14, 229).
QRgb TestColour(int x, int y) {
  return qRgb((x * 53 + y * 7) % 256, (x * 11 + y * 97 + 3) % 256, (x * 29 + y * 41 + 200) % 256);
}

// Collects the picture as rows from the top, so that one comparison covers both its size and its
// content. A bitmap of height 0 gives no rows.
std::vector<std::vector<QRgb>> PixelsOf(const TFrameBitmap &b) {
  std::vector<std::vector<QRgb>> rows(static_cast<size_t>(b.Height()));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) rows[y].push_back(b.Pixel(x, y));
  return rows;
}

// Reads a little-endian number; the caller must make sure that four bytes exist at the offset. The
// top byte is widened to unsigned first, so that values from 128 up do not run into the sign bit
// of an int.
uint32_t Read32(const std::vector<uint8_t> &bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t{bytes[at + 3]} << 24);
}

TEST(FrameBitmap, StartsEmptyInTheDisplayFormat) {
  TFrameBitmap b;
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_TRUE(b.Format().Display);
  EXPECT_EQ(b.Format().BitsPerPixel, 32);
  // There are no pixels to write, and an empty picture is refused rather than saved as a file of
  // size zero.
  EXPECT_THROW(b.SaveToBytes(), TBitmapError);
}

TEST(FrameBitmap, SizeChangesKeepTheSharedAreaAndFillNewAreaWhite) {
  TFrameBitmap b = MakeBitmap(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixel(x, y), White);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b.SetPixel(x, y, TestColour(x, y));
  // Growing happens one side at a time, through 5 x 2 to 5 x 4, and the old 3 x 2 corner must
  // survive both steps.
  b.SetWidth(5);
  b.SetHeight(4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(b.Pixel(x, y), x < 3 && y < 2 ? TestColour(x, y) : White) << x << "," << y;
  b.SetWidth(2);
  b.SetHeight(1);
  EXPECT_EQ(b.Pixel(0, 0), TestColour(0, 0));
  EXPECT_EQ(b.Pixel(1, 0), TestColour(1, 0));
  // The height stays 1, but a width of 0 leaves no pixels, so the old colours are gone when the
  // width returns.
  b.SetWidth(0);
  EXPECT_EQ(b.Width(), 0);
  b.SetWidth(2);
  EXPECT_EQ(b.Pixel(1, 0), White);  // nothing survives an empty size
  EXPECT_EQ(b.Image().width(), 2);
  EXPECT_EQ(b.Image().format(), QImage::Format_RGB32);
}

TEST(FrameBitmap, WritesOutsideAreIgnoredAndRowsAreStored) {
  TFrameBitmap b = MakeBitmap(3, 2);
  // Covers one step outside on the left, on the right (x equal to the width) and below (y equal to
  // the height).
  b.SetPixel(-1, 0, 0);
  b.SetPixel(3, 0, 0);
  b.SetPixel(0, 2, 0);
  const QRgb row[3] = {0x00102030, 0xAA405060, 0x00708090};  // alpha is ignored
  b.SetRow(1, row);
  // Row 2 is one past the last, so the whole row must be dropped without touching rows 0 and 1.
  b.SetRow(2, row);
  EXPECT_EQ(PixelsOf(b),
            (std::vector<std::vector<QRgb>>{{White, White, White}, {0xFF102030, 0xFF405060, 0xFF708090}}));
}

struct TFormatCase {
  const char *Name;
  TPixelFormat Format;
  uint32_t Compression;  // as the saved file says
  // Set when a colour field has more than 8 bits, which makes the round-trip test skip the
  // comparison with Qt's reader.
  bool WideFields = false;
};

// Pairs each format with the compression its saved file must state. The 5-5-5 and 8-8-8 layouts
// are what plain files imply, so they need no stored masks; the other mask formats must be written
// as bit fields.
std::vector<TFormatCase> FormatCases() {
  return {
      {"1-bit", PaletteFormat(1, {qRgb(0, 0, 0), qRgb(250, 240, 10)}), testfiles::BiRgb},
      {"4-bit", PaletteFormat(4, GreyPalette(16)), testfiles::BiRgb},
      {"4-bit short table", PaletteFormat(4, GreyPalette(5)), testfiles::BiRgb},
      {"8-bit", PaletteFormat(8, GreyPalette(256)), testfiles::BiRgb},
      {"16-bit 5-5-5", MaskFormat(16, 0x7C00, 0x03E0, 0x001F), testfiles::BiRgb},
      {"16-bit 5-6-5", MaskFormat(16, 0xF800, 0x07E0, 0x001F), testfiles::BiBitfields},
      {"24-bit",
       [] {
         // 24-bit pixels need neither a table nor masks, so only the depth is set.
         TPixelFormat f;
         f.BitsPerPixel = 24;
         f.Display = false;
         return f;
       }(),
       testfiles::BiRgb},
      {"32-bit", MaskFormat(32, 0xFF0000, 0x00FF00, 0x0000FF), testfiles::BiRgb},
      {"32-bit 10-10-10", MaskFormat(32, 0x3FF00000, 0x000FFC00, 0x000003FF), testfiles::BiBitfields, true},
      {"32-bit 3-3-2", MaskFormat(32, 0xE0, 0x1C, 0x03), testfiles::BiBitfields},
  };
}

TEST(FrameBitmap, EachFormatStoresNearestColoursAndRoundTrips) {
  constexpr int Width = 7, Height = 3;  // odd width: row padding at every depth
  for (const TFormatCase &c : FormatCases()) {
    SCOPED_TRACE(c.Name);
    TFrameBitmap b = MakeBitmap(Width, Height);
    b.SetFormat(c.Format);
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        b.SetPixel(x, y, TestColour(x, y));
        ASSERT_EQ(b.Pixel(x, y), Oracle(c.Format, TestColour(x, y))) << x << "," << y;
        // Asking for the nearest colour without storing it must agree with what storing it gave.
        ASSERT_EQ(b.NearestColour(TestColour(x, y)), b.Pixel(x, y));
      }
    // New area is the stored form of white.
    b.SetWidth(Width + 1);
    // The column added at x = 7 was not written by the loop. It holds white as the format can
    // store it, which for the short palettes is not pure white.
    EXPECT_EQ(b.Pixel(Width, 0), Oracle(c.Format, White));

    const std::vector<uint8_t> bytes = b.SaveToBytes();
    // The header fields are read at fixed offsets: depth at 28, compression at 30 and total file
    // size at 2.
    EXPECT_EQ(bytes[28], c.Format.BitsPerPixel);
    EXPECT_EQ(Read32(bytes, 30), c.Compression);
    EXPECT_EQ(Read32(bytes, 2), bytes.size());

    TFrameBitmap loaded;
    loaded.LoadFromBytes(bytes);
    EXPECT_FALSE(loaded.Format().Display);
    EXPECT_EQ(loaded.Format().BitsPerPixel, c.Format.BitsPerPixel);
    // The table must come back with its exact length, so the case with 5 entries may not return
    // padded to 16.
    EXPECT_EQ(loaded.Format().Palette, c.Format.Palette);
    // Plain files carry no masks, so for 5-5-5 and 8-8-8 the loader has to supply the same ones
    // that the format was set with.
    EXPECT_EQ(loaded.Format().RedMask, c.Format.RedMask);
    EXPECT_EQ(loaded.Format().GreenMask, c.Format.GreenMask);
    EXPECT_EQ(loaded.Format().BlueMask, c.Format.BlueMask);
    EXPECT_EQ(PixelsOf(loaded), PixelsOf(b));

    // Another reader agrees on every pixel. It widens short fields its own
    // way, so those may differ by one step of the field; it does not take
    // fields wider than 8 bits.
    if (c.WideFields) continue;
    QImage other;
    ASSERT_TRUE(other.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP"));
    ASSERT_EQ(other.size(), QSize(Width + 1, Height));
    // Gives the tolerance for one channel: the gap between neighbouring levels, rounded up. A
    // 5-bit field has top 31, so 255 / 31 + 1 = 9; a field of 8 bits allows 1.
    auto step = [&](uint32_t mask) {
      const uint32_t top = mask == 0 ? 255 : mask >> std::countr_zero(mask);
      return top >= 255 ? 1 : static_cast<int>(255 / top) + 1;
    };
    // Palette and 24-bit formats have no masks and involve no widening, so their tolerance is 0
    // and both readers must match exactly.
    const bool fields = c.Format.RedMask != 0;
    const int redStep = fields ? step(c.Format.RedMask) : 0;
    const int greenStep = fields ? step(c.Format.GreenMask) : 0;
    const int blueStep = fields ? step(c.Format.BlueMask) : 0;
    // The bitmap was widened by one column before saving, hence x runs up to and including Width.
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x <= Width; ++x) {
        const QRgb theirs = other.pixel(x, y);
        const QRgb ours = b.Pixel(x, y);
        ASSERT_NEAR(qRed(theirs), qRed(ours), redStep) << x << "," << y;
        ASSERT_NEAR(qGreen(theirs), qGreen(ours), greenStep) << x << "," << y;
        ASSERT_NEAR(qBlue(theirs), qBlue(ours), blueStep) << x << "," << y;
      }
  }
}

TEST(FrameBitmap, DisplayFormatSavesAs24Bits) {
  TFrameBitmap b = MakeBitmap(5, 2);
  for (int x = 0; x < 5; ++x) b.SetPixel(x, 1, TestColour(x, 1));
  const std::vector<uint8_t> bytes = b.SaveToBytes();
  // The display format reports 32 bits in memory, but its files hold three bytes per pixel.
  EXPECT_EQ(bytes[28], 24);
  EXPECT_EQ(Read32(bytes, 34), 16u * 2);  // rows of 15 bytes padded to 16
  TFrameBitmap loaded;
  loaded.LoadFromBytes(bytes);
  EXPECT_EQ(PixelsOf(loaded), PixelsOf(b));
}

TEST(FrameBitmap, PaletteTiesGoToTheLowestIndex) {
  TFrameBitmap b = MakeBitmap(1, 1);
  // Entries 0 and 3 are the same colour, so the file can show which index was picked.
  b.SetFormat(PaletteFormat(4, {qRgb(10, 0, 0), qRgb(0, 10, 0), qRgb(0, 0, 0), qRgb(10, 0, 0)}));
  b.SetPixel(0, 0, qRgb(5, 5, 0));  // 50 from the first three
  EXPECT_EQ(b.Pixel(0, 0), qRgb(10, 0, 0));
  // Squared distances are 16 to entry 1 and 36 to entry 2, so this is a clear win and not a tie.
  b.SetPixel(0, 0, qRgb(0, 6, 0));
  EXPECT_EQ(b.Pixel(0, 0), qRgb(0, 10, 0));
  // Duplicate colours: the first of them is written to the file.
  b.SetPixel(0, 0, qRgb(200, 0, 0));
  const std::vector<uint8_t> bytes = b.SaveToBytes();
  // Offset 10 holds the start of the pixels. At 4 bits the left pixel sits in the high half of the
  // byte, so the shift isolates its index.
  EXPECT_EQ(bytes[Read32(bytes, 10)] >> 4, 0);
}

TEST(FrameBitmap, ChangingFormatRestoresContent) {
  TFrameBitmap b = MakeBitmap(2, 1);
  b.SetPixel(0, 0, qRgb(100, 100, 100));
  // The existing pixel is converted at once: (100, 100, 100) is 30000 from black and 72075 from
  // white in squared distance, so it turns black.
  b.SetFormat(PaletteFormat(1, {qRgb(0, 0, 0), qRgb(255, 255, 255)}));
  EXPECT_EQ(b.Pixel(0, 0), qRgb(0, 0, 0));
  // The red and green masks share bit 0x0800.
  EXPECT_THROW(b.SetFormat(MaskFormat(16, 0xF800, 0x0FE0, 0x001F)), TBitmapError);  // overlapping
  EXPECT_THROW(b.SetFormat(MaskFormat(16, 0x1F0000, 0, 0)), TBitmapError);          // wider than 16
  EXPECT_THROW(b.SetFormat(MaskFormat(32, 0xF0F0, 0, 0)), TBitmapError);            // not one run
  // One bit can index two entries, so a table of three is refused.
  EXPECT_THROW(b.SetFormat(PaletteFormat(1, GreyPalette(3))), TBitmapError);
  // After four refusals the format set before them is still in force.
  EXPECT_EQ(b.Format().BitsPerPixel, 1);
}

TEST(FrameBitmap, CopiesAreIndependentAndMovedFromBitmapsAreEmpty) {
  TFrameBitmap original = MakeBitmap(2, 1);
  original.SetFormat(PaletteFormat(1, {qRgb(0, 0, 0), qRgb(255, 0, 0)}));
  TFrameBitmap copy = original;
  // Writing to the copy must not reach the original, which is checked two lines below.
  copy.SetPixel(0, 0, qRgb(5, 5, 5));
  EXPECT_EQ(copy.Pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(original.Pixel(0, 0), qRgb(255, 0, 0));  // white, as near as the table gets
  copy.SetPixel(1, 0, qRgb(90, 100, 100));           // the copy stores in the same format
  EXPECT_EQ(copy.Pixel(1, 0), qRgb(0, 0, 0));

  TFrameBitmap moved = std::move(copy);
  EXPECT_EQ(moved.Pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(moved.Format().BitsPerPixel, 1);
  // Moving from a bitmap leaves it at size 0 in the display format, as if newly made.
  EXPECT_EQ(copy.Width(), 0);  // NOLINT(bugprone-use-after-move): documented state
  EXPECT_TRUE(copy.Format().Display);
  // A moved-from bitmap can be used again, and the exact colour read back shows that the old
  // two-colour table is gone.
  copy.SetWidth(1);
  copy.SetHeight(1);
  copy.SetPixel(0, 0, qRgb(1, 2, 3));
  EXPECT_EQ(copy.Pixel(0, 0), qRgb(1, 2, 3));
}

// Hand-made files, as other programs write them.

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> b;
  // Values are given as int so that the tables can mix numbers and characters without casts; each
  // must fit in a byte.
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// A described file and the picture it must decode to. BuildBmp turns the description into bytes,
// and the expected rows run from the top even where the file stores them from the bottom.
struct TDecodeCase {
  const char *Name;
  testfiles::TBmpFile File;
  std::vector<std::vector<QRgb>> Expected;  // rows from the top
  int ExpectedBits;                         // 0: the display's format
};

std::vector<TDecodeCase> DecodeCases() {
  const std::vector<QRgb> four = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  const QRgb k = qRgb(0, 0, 0), r = qRgb(255, 0, 0), g = qRgb(0, 255, 0), u = qRgb(0, 0, 255);
  std::vector<TDecodeCase> cases;
  {
    testfiles::TBmpFile f;  // 24 bits, bottom-up: the first stored row is the lowest
    f.Width = 2;
    f.Height = 2;
    // Pixels are stored blue, green, red, so 0, 0, 255 is red. Each row has 6 bytes of colour and
    // 2 of padding, as rows are filled up to a multiple of 4.
    f.PixelData = Bytes({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"24-bit bottom-up", f, {{u, k}, {r, g}}, 24});
    // A negative height means that the first stored row is the top one, so the same bytes give the
    // picture with its rows swapped.
    f.Height = -2;
    cases.push_back({"24-bit top-down", f, {{r, g}, {u, k}}, 24});
  }
  {
    testfiles::TBmpFile f;
    f.Width = 3;
    f.Height = 1;
    f.BitsPerPixel = 1;
    f.Palette = {r, g};
    // The highest bit is the leftmost pixel: 0, 1, 1 picks red, green, green, and the other five
    // bits are unused.
    f.PixelData = Bytes({0b01100000, 0, 0, 0});
    cases.push_back({"1-bit", f, {{r, g, g}}, 1});
  }
  {
    testfiles::TBmpFile f;
    f.Width = 3;
    f.Height = 1;
    f.BitsPerPixel = 4;
    f.ColoursUsed = 4;
    f.Palette = four;
    // The high half of a byte comes first, giving indexes 3, 2, 1; the last half byte is beyond
    // the width.
    f.PixelData = Bytes({0x32, 0x10, 0, 0});
    cases.push_back({"4-bit", f, {{u, g, r}}, 4});
    f.PixelData = Bytes({0x39, 0x10, 0, 0});  // index 9 beyond the table: black
    cases.push_back({"4-bit index beyond the table", f, {{u, k, r}}, 4});
  }
  {
    testfiles::TBmpFile f;
    f.HeaderSize = 12;
    f.Width = 2;
    f.Height = 1;
    f.BitsPerPixel = 8;
    f.Palette = GreyPalette(256);
    // Index 255 comes first and 0 second, so the two ends of the table are checked, followed by
    // two bytes of padding.
    f.PixelData = Bytes({255, 0, 0, 0});
    cases.push_back({"8-bit core header",
                     f,
                     {{GreyPalette(256)[255] | 0xFF000000, GreyPalette(256)[0] | 0xFF000000}},
                     8});
  }
  {
    testfiles::TBmpFile f;
    f.Width = 3;
    f.Height = 1;
    f.BitsPerPixel = 16;
    // The values are little-endian: 0x7C00, 0x03E0 and 0x0001. The last is the smallest blue step,
    // 255 / 31, which rounds to 8.
    f.PixelData = Bytes({0x00, 0x7C, 0xE0, 0x03, 0x01, 0x00, 0, 0});
    cases.push_back({"16-bit 5-5-5", f, {{r, g, qRgb(0, 0, 8)}}, 16});
    f.Compression = testfiles::BiBitfields;
    f.Masks = {0xF800, 0x07E0, 0x001F};
    // The third value, 0x0020, is the lowest bit of the 6-bit green field: 255 / 63 rounds to 4.
    f.PixelData = Bytes({0x00, 0xF8, 0xE0, 0x07, 0x20, 0x00, 0, 0});
    cases.push_back({"16-bit 5-6-5 info header", f, {{r, g, qRgb(0, 4, 0)}}, 16});
    // The same masks and pixels must decode alike whichever of the longer headers precedes them.
    for (uint32_t size : {52u, 56u, 108u, 124u}) {
      f.HeaderSize = size;
      cases.push_back({"16-bit 5-6-5 longer header", f, {{r, g, qRgb(0, 4, 0)}}, 16});
    }
  }
  {
    testfiles::TBmpFile f;
    f.Width = 2;
    f.Height = 1;
    f.BitsPerPixel = 32;
    f.PixelData = Bytes({1, 2, 3, 0xAB, 4, 5, 6, 0xCD});  // the fourth byte is not colour
    cases.push_back({"32-bit", f, {{qRgb(3, 2, 1), qRgb(6, 5, 4)}}, 32});
  }
  {
    // RLE8: a run, a literal run with padding, end of line, a move, end.
    testfiles::TBmpFile f;
    f.Width = 4;
    f.Height = 3;
    f.BitsPerPixel = 8;
    f.Compression = testfiles::BiRle8;
    f.ColoursUsed = 4;
    f.Palette = four;
    f.PixelData = Bytes({2, 1, 0, 3, 2, 3, 2, 0,  // bottom row: r r g u g
                         0, 0,                    // end of line (the 5th pixel fell off)
                         0, 2, 1, 1,              // move right 1, up 1
                         1, 3, 0, 1});            // u at (1, top row), end
    // The middle row is skipped by the move and the top row is reached only at x = 1. Pixels
    // without data take entry 0 of the table, which is black here.
    cases.push_back({"RLE8", f, {{k, u, k, k}, {k, k, k, k}, {r, r, g, u}}, 0});
  }
  {
    testfiles::TBmpFile f;
    f.Width = 5;
    f.Height = 2;
    f.BitsPerPixel = 4;
    f.Compression = testfiles::BiRle4;
    f.ColoursUsed = 4;
    f.Palette = four;
    // A run alternates the two halves of its byte, so 0x12 three times gives 1, 2, 1. The literal
    // adds 3, 2, 1, and its last pixel falls off the row of five.
    f.PixelData = Bytes({3, 0x12, 0, 3, 0x32, 0x10,  // r g r, then literal u g r (2 bytes, even)
                         0, 0,                       // end of line
                         5, 0x33, 0, 1});            // u u u u u, end
    cases.push_back({"RLE4", f, {{u, u, u, u, u}, {r, g, r, u, g}}, 0});
    // Indexes beyond a table without black give black: the display's format
    // holds it.
    f.Palette = {r, g};
    f.ColoursUsed = 2;
    // The run gives indexes 1, 9, 1, 9, 1, where 9 is beyond the table. The second end of line
    // leaves the top row without data, so it shows entry 0, red, and not black.
    f.PixelData = Bytes({5, 0x19, 0, 0, 0, 0, 0, 1});
    cases.push_back({"RLE4 index beyond the table", f, {{r, r, r, r, r}, {g, k, g, k, g}}, 0});
  }
  return cases;
}

TEST(FrameBitmap, LoadsFilesOfEveryKind) {
  for (const TDecodeCase &c : DecodeCases()) {
    SCOPED_TRACE(c.Name);
    TFrameBitmap b;
    ASSERT_NO_THROW(b.LoadFromBytes(testfiles::BuildBmp(c.File)));
    EXPECT_EQ(PixelsOf(b), c.Expected);
    if (c.ExpectedBits == 0) {
      EXPECT_TRUE(b.Format().Display);
      b.SetPixel(0, 0, qRgb(1, 2, 3));  // run-length pictures leave every colour open
      EXPECT_EQ(b.Pixel(0, 0), qRgb(1, 2, 3));
    } else {
      EXPECT_FALSE(b.Format().Display);
      EXPECT_EQ(b.Format().BitsPerPixel, c.ExpectedBits);
    }
  }
}

TEST(FrameBitmap, KeepsTheLoadedFormatThroughSizeChanges) {
  testfiles::TBmpFile f;
  f.Width = 1;
  f.Height = 1;
  f.BitsPerPixel = 1;
  f.Palette = {qRgb(0, 0, 0), qRgb(200, 0, 0)};
  // The top bit is set, so the single pixel has index 1, the red entry.
  f.PixelData = Bytes({0x80, 0, 0, 0});
  TFrameBitmap b;
  b.LoadFromBytes(testfiles::BuildBmp(f));
  b.SetWidth(3);
  b.SetHeight(2);
  EXPECT_EQ(b.Pixel(2, 1), qRgb(200, 0, 0));  // white, as near as the table gets
  // Squared distances are 24300 to black and 28300 to the red entry, so the grey turns black.
  b.SetPixel(0, 1, qRgb(90, 90, 90));
  EXPECT_EQ(b.Pixel(0, 1), qRgb(0, 0, 0));
  EXPECT_EQ(b.Format().BitsPerPixel, 1);
}

// Damaged and hostile files: each must be refused and leave the bitmap as it was.
struct THostileCase {
  const char *Name;
  // Builds the bytes when the test calls it, so nothing is made while the table is being set up.
  std::function<std::vector<uint8_t>()> Make;
};

// The starting point for the refusal cases: 2 x 2 pixels at 8 bits, four palette entries, and rows
// of two indexes with two bytes of padding.
testfiles::TBmpFile ValidFile() {
  testfiles::TBmpFile f;
  f.Width = 2;
  f.Height = 2;
  f.BitsPerPixel = 8;
  f.Palette = GreyPalette(4);
  f.ColoursUsed = 4;
  f.PixelData = Bytes({0, 1, 0, 0, 2, 3, 0, 0});
  return f;
}

// Applies the change to the description before the bytes are built, so the rest of the file still
// follows from it. The name is kept as a pointer and must outlive the case, as a string literal
// does.
THostileCase Edited(const char *name, std::function<void(testfiles::TBmpFile &)> edit) {
  return {name, [edit] {
            testfiles::TBmpFile f = ValidFile();
            edit(f);
            return testfiles::BuildBmp(f);
          }};
}

// Keeps the first bytes of the file. The count must stay below the full length, because resize
// would otherwise add zeros instead of cutting.
THostileCase Cut(const char *name, size_t keep) {
  return {name, [keep] {
            std::vector<uint8_t> b = testfiles::BuildBmp(ValidFile());
            b.resize(keep);
            return b;
          }};
}

std::vector<THostileCase> HostileCases() {
  using F = testfiles::TBmpFile;
  // Cut lengths are sums of the parts: 14 for the file header, 40 for the info header, 16 for four
  // palette entries and 8 for the pixels. The last cut keeps 77 of 78 bytes.
  return {
      {"empty", [] { return std::vector<uint8_t>{}; }},
      {"not a bitmap",
       [] { return Bytes({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }},
      Cut("signature only", 2),
      Cut("file header only", 14),
      Cut("header cut", 30),
      Cut("palette cut", 14 + 40 + 10),
      Cut("pixels cut by one byte", 14 + 40 + 16 + 7),
      Edited("unknown header size", [](F &f) { f.HeaderSize = 64; }),
      Edited("zero planes", [](F &f) { f.Planes = 0; }),
      Edited("two planes", [](F &f) { f.Planes = 2; }),
      Edited("0 bits", [](F &f) { f.BitsPerPixel = 0; }),
      Edited("2 bits", [](F &f) { f.BitsPerPixel = 2; }),
      Edited("64 bits", [](F &f) { f.BitsPerPixel = 64; }),
      Edited("JPEG inside", [](F &f) { f.Compression = 4; }),
      Edited("RLE8 at 24 bits",
             [](F &f) {
               f.Compression = testfiles::BiRle8;
               f.BitsPerPixel = 24;
             }),
      Edited("RLE4 at 8 bits", [](F &f) { f.Compression = testfiles::BiRle4; }),
      Edited("bit fields at 8 bits",
             [](F &f) {
               f.Compression = testfiles::BiBitfields;
               // The masks are well formed and do not overlap, so the 8-bit depth is what has to
               // be refused.
               f.Masks = {0xE0, 0x1C, 3};
             }),
      Edited("RLE top-down",
             [](F &f) {
               f.Compression = testfiles::BiRle8;
               f.Height = -2;
             }),
      Edited("zero width", [](F &f) { f.Width = 0; }),
      Edited("zero height", [](F &f) { f.Height = 0; }),
      Edited("negative width", [](F &f) { f.Width = -2; }),
      Edited("most negative height", [](F &f) { f.Height = std::numeric_limits<int32_t>::min(); }),
      Edited("width beyond the limit", [](F &f) { f.Width = 40000; }),
      Edited("huge dimensions",
             [](F &f) {
               f.Width = 0x7FFFFFFF;
               f.Height = 0x7FFFFFFF;
             }),
      Edited("too many pixels",
             [](F &f) {
               // Each side is shorter than in the 40000 case, but together they make 900 million
               // pixels.
               f.Width = 30000;
               f.Height = 30000;
             }),
      Edited("large picture without its pixels",
             [](F &f) {
               // The header asks for 64 million pixels while the file holds 8 bytes of them.
               f.Width = 8000;
               f.Height = 8000;
             }),
      Edited("pixel offset beyond the file", [](F &f) { f.PixelOffset = 0xFFFFFFF0; }),
      Edited("pixel offset inside the header", [](F &f) { f.PixelOffset = 20; }),
      Edited("pixel offset before the palette", [](F &f) { f.PixelOffset = 14 + 40; }),
      Edited("overlapping masks",
             [](F &f) {
               f.BitsPerPixel = 16;
               f.Compression = testfiles::BiBitfields;
               // Red and green share bit 0x0400. The 8 bytes of pixels are still enough for 2 x 2
               // at 16 bits, so the masks are the only problem.
               f.Masks = {0xFC00, 0x07E0, 0x001F};
               f.Palette.clear();
               f.ColoursUsed = 0;
             }),
      Edited("mask in two runs",
             [](F &f) {
               f.BitsPerPixel = 32;
               f.Compression = testfiles::BiBitfields;
               f.Masks = {0xFF00FF, 0x00FF00, 0};
               f.Palette.clear();
               f.ColoursUsed = 0;
               // Four pixels of 4 bytes need 16 bytes; without this the file would also be too
               // short, and the refusal would not show that the mask was checked.
               f.PixelData.resize(16);
             }),
      Edited("bit fields without masks",
             [](F &f) {
               f.BitsPerPixel = 16;
               f.Compression = testfiles::BiBitfields;
               f.Palette.clear();
               f.ColoursUsed = 0;
               // The pixels are dropped as well, so that their bytes cannot be taken for the
               // masks.
               f.PixelData.clear();
             }),
      Edited("RLE literal run past the end",
             [](F &f) {
               f.Compression = testfiles::BiRle8;
               // The literal run announces 200 indexes, but two bytes follow.
               f.PixelData = Bytes({0, 200, 1, 2});
             }),
      Edited("RLE stops before the last row",
             [](F &f) {
               f.Compression = testfiles::BiRle8;
               // One run fills the bottom row; then the data ends with neither an end mark nor the
               // second row.
               f.PixelData = Bytes({2, 1});
             }),
      Edited("RLE move cut",
             [](F &f) {
               f.Compression = testfiles::BiRle8;
               // A move needs a step right and a step up, and only the first is there.
               f.PixelData = Bytes({0, 2, 1});
             }),
      Edited("RLE without data",
             [](F &f) {
               f.Compression = testfiles::BiRle8;
               f.PixelData.clear();
             }),
      Edited("core header at 16 bits",
             [](F &f) {
               f.HeaderSize = 12;
               f.BitsPerPixel = 16;
               f.Palette.clear();
             }),
  };
}

TEST(FrameBitmap, RefusesDamagedFilesAndStaysAsItWas) {
  for (const THostileCase &c : HostileCases()) {
    SCOPED_TRACE(c.Name);
    TFrameBitmap b = MakeBitmap(3, 2);
    // Format, size and one red pixel all differ from a new bitmap's, so a reset or a half-finished
    // load would be noticed.
    b.SetFormat(MaskFormat(16, 0xF800, 0x07E0, 0x001F));
    b.SetPixel(1, 1, qRgb(255, 0, 0));
    const auto before = PixelsOf(b);
    try {
      b.LoadFromBytes(c.Make());
      // Reached when the load did not throw, which means that a damaged file was accepted.
      ADD_FAILURE() << "loaded";
    } catch (const TBitmapError &e) {
      EXPECT_FALSE(std::string(e.what()).empty());
      // The bytes come from memory, so there is no system error code to report.
      EXPECT_EQ(e.ErrorCode(), 0);
    }
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Format().BitsPerPixel, 16);
    EXPECT_EQ(b.Format().RedMask, 0xF800u);
    EXPECT_EQ(PixelsOf(b), before);
  }
}

// The English text for the tools, and the kind and numbers the window words
// its own text from.
TEST(FrameBitmap, ErrorsNameTheProblem) {
  const struct {
    std::vector<uint8_t> File;
    const char *Text;
    TBitmapErrorKind Kind;
    // Kinds that carry no numbers must report 0, so only the cases about depth and size fill these
    // in.
    int Depth = 0;
    int64_t Width = 0, Height = 0;
  } cases[] = {
      {Bytes({'P', 'K', 3, 4}), "Bitmap image is not valid", TBitmapErrorKind::NotValid},
      {[] {
         auto b = testfiles::BuildBmp(ValidFile());
         b.resize(b.size() - 1);
         return b;
       }(),
       "Bitmap file is truncated", TBitmapErrorKind::Truncated},
      {[] {
         auto f = ValidFile();
         // The height stays at 2, and the message must name both sides even though one alone is
         // over the limit.
         f.Width = 40000;
         return testfiles::BuildBmp(f);
       }(),
       "Bitmap is too large (40000 x 2 pixels)", TBitmapErrorKind::TooLarge, 0, 40000, 2},
      {[] {
         auto f = ValidFile();
         f.BitsPerPixel = 2;
         return testfiles::BuildBmp(f);
       }(),
       "Unsupported bitmap bit depth (2 bits per pixel)", TBitmapErrorKind::UnsupportedDepth, 2},
      {[] {
         auto f = ValidFile();
         f.Compression = 5;
         return testfiles::BuildBmp(f);
       }(),
       "Unsupported bitmap compression", TBitmapErrorKind::UnsupportedCompression},
  };
  for (const auto &c : cases) {
    TFrameBitmap b;
    try {
      b.LoadFromBytes(c.File);
      ADD_FAILURE() << "loaded; expected " << c.Text;
    } catch (const TBitmapError &e) {
      EXPECT_STREQ(e.what(), c.Text);
      EXPECT_EQ(e.Kind(), c.Kind) << c.Text;
      EXPECT_EQ(e.BitsPerPixel(), c.Depth) << c.Text;
      EXPECT_EQ(e.Width(), c.Width) << c.Text;
      EXPECT_EQ(e.Height(), c.Height) << c.Text;
      // Nothing was read from disk, so the error must carry neither a file failure nor a path.
      EXPECT_FALSE(e.FileFailure().has_value()) << c.Text;
      EXPECT_EQ(e.Path(), "") << c.Text;
    }
  }
  try {
    TFrameBitmap().SaveToBytes();
    ADD_FAILURE() << "an empty bitmap saved";
  } catch (const TBitmapError &e) {
    EXPECT_EQ(e.Kind(), TBitmapErrorKind::Empty);
  }
}

TEST(FrameBitmap, ShortTablesAndOversizedCountsAreReadSafely) {
  // The colour count claims more than 8 bits can index; the pixels start
  // right after two entries.
  testfiles::TBmpFile f = ValidFile();
  // At 4 bytes an entry this count comes to 2^33 bytes, which wraps to 0 in 32-bit arithmetic, so
  // a loader cannot rely on that product.
  f.ColoursUsed = 0x80000000u;
  f.Palette = {qRgb(1, 1, 1), qRgb(2, 2, 2)};
  // The bottom row comes first with indexes 1, 0, then the top row with 0, 1.
  f.PixelData = Bytes({1, 0, 0, 0, 0, 1, 0, 0});
  TFrameBitmap b;
  b.LoadFromBytes(testfiles::BuildBmp(f));
  // The table ends where the pixels begin, which leaves room for two entries whatever the count
  // says.
  EXPECT_EQ(b.Format().Palette.size(), 2u);
  EXPECT_EQ(PixelsOf(b),
            (std::vector<std::vector<QRgb>>{{qRgb(1, 1, 1), qRgb(2, 2, 2)}, {qRgb(2, 2, 2), qRgb(1, 1, 1)}}));
}

}  // namespace
