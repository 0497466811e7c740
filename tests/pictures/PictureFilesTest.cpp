// The picture files: BMP bytes identical to the frame bitmap's, PNG pixels
// equal to the buffer, and the recipe read back from a PNG.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pictures/FrameBitmap.h"
#include "pictures/PictureFiles.h"
#include "pictures/PngFiles.h"

namespace {

// Feeds random pixel buffers to the BMP and PNG writers through a sink that keeps the bytes in
// memory, then checks them against the frame bitmap's own serialisation, Qt's PNG decoder and the
// recipe reader. The sink also counts finished rows, and that count must equal the picture's
// height. A foreign or damaged PNG must come back as a result with an error text, while an
// exception thrown by a sink must pass through the writer to its caller.
class TMemorySink : public TPictureSink {
 public:
  void Write(std::string_view bytes) override { Bytes.insert(Bytes.end(), bytes.begin(), bytes.end()); }
  void RowDone() override { ++Rows; }
  std::vector<uint8_t> Bytes;
  int Rows = 0;
};

// The standard fixes the output of mt19937, so a given seed yields the same picture on every run
// and a failure can be repeated.
std::vector<uint32_t> RandomPixels(int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  // The top byte stays zero because the PNG check masks only the decoded pixel and compares it
  // with this value as it is.
  for (uint32_t &p : pixels) p = random() & 0xFFFFFFu;
  return pixels;
}

// Widths 1..5 give every row padding a 24-bit BMP has.
TEST(PictureFiles, BmpBytesEqualTheFrameBitmapsFile) {
  for (const auto &[width, height] :
       std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {3, 2}, {4, 5}, {5, 4}, {301, 7}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    // Each size gets its own seed, for example 101 for 1x1 and 30107 for 301x7.
    const std::vector<uint32_t> pixels =
        RandomPixels(width, height, static_cast<uint32_t>(width * 100 + height));
    TFrameBitmap bitmap;
    bitmap.SetWidth(width);
    bitmap.SetHeight(height);
    for (int y = 0; y < height; ++y) bitmap.SetRow(y, pixels.data() + static_cast<size_t>(y) * width);
    TMemorySink sink;
    WriteBmp(pixels.data(), width, height, sink);
    EXPECT_EQ(sink.Bytes, bitmap.SaveToBytes());
    EXPECT_EQ(sink.Rows, height);
  }
}

TEST(PictureFiles, PngHoldsThePixelsAndTheRecipe) {
  constexpr int Width = 67, Height = 31;
  const std::vector<uint32_t> pixels = RandomPixels(Width, Height, 5);
  // The seed is the largest 64-bit value, so a reader going through a signed or floating-point
  // type would not return it intact.
  const TRecipe recipe{"# light sources\n-0.5 1 2 3 4 5\n", 18446744073709551615ull};
  TMemorySink sink;
  WritePng(pixels.data(), Width, Height, recipe, sink);
  EXPECT_EQ(sink.Rows, Height);
  ASSERT_TRUE(IsPng(sink.Bytes));

  QImage image;
  ASSERT_TRUE(image.loadFromData(sink.Bytes.data(), static_cast<int>(sink.Bytes.size()), "png"));
  ASSERT_EQ(image.size(), QSize(Width, Height));
  EXPECT_FALSE(image.hasAlphaChannel());
  // Mismatches are counted, so a broken writer gives one failure instead of up to 2077.
  int differing = 0;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      differing += (image.pixel(x, y) & 0xFFFFFFu) != pixels[static_cast<size_t>(y) * Width + x];
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(image.text(SourcesKeyword).toStdString(), recipe.Sources);

  const TPngRecipe read = ReadPngRecipe(sink.Bytes);
  ASSERT_TRUE(read.Ok) << read.Error;
  EXPECT_EQ(read.Width, Width);
  EXPECT_EQ(read.Height, Height);
  EXPECT_EQ(read.Recipe.Sources, recipe.Sources);
  EXPECT_EQ(read.Recipe.Seed, recipe.Seed);

  TMemorySink unseeded;
  WritePng(pixels.data(), Width, Height, TRecipe{recipe.Sources, std::nullopt}, unseeded);
  const TPngRecipe readUnseeded = ReadPngRecipe(unseeded.Bytes);
  ASSERT_TRUE(readUnseeded.Ok) << readUnseeded.Error;
  EXPECT_EQ(readUnseeded.Recipe.Seed, std::nullopt);
}

TEST(PictureFiles, RecipeReaderRefusesForeignAndDamagedPngs) {
  // Qt writes a valid PNG without a recipe, so the refusal must come from the missing text and not
  // from a broken file.
  QImage foreign(8, 8, QImage::Format_RGB32);
  foreign.fill(Qt::red);
  QByteArray foreignBytes;
  {
    QBuffer buffer(&foreignBytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(foreign.save(&buffer, "png"));
  }
  const std::vector<uint8_t> plain(foreignBytes.begin(), foreignBytes.end());
  const TPngRecipe noChunk = ReadPngRecipe(plain);
  EXPECT_FALSE(noChunk.Ok);
  EXPECT_NE(noChunk.Error.find("holds no Chromulet light sources"), std::string::npos) << noChunk.Error;

  TMemorySink sink;
  const uint32_t pixel = 0x123456;
  WritePng(&pixel, 1, 1, TRecipe{"-1 0 0 1 1 1\n", 3}, sink);
  // The PNG signature takes 8 bytes and the header chunk ends at byte 33. The cuts therefore leave
  // the signature alone, part of the header chunk, and a whole header with the start of the next
  // chunk.
  for (const size_t keep : {size_t{8}, size_t{20}, size_t{40}}) {
    SCOPED_TRACE(keep);
    const std::vector<uint8_t> cut(sink.Bytes.begin(), sink.Bytes.begin() + static_cast<long>(keep));
    const TPngRecipe damaged = ReadPngRecipe(cut);
    EXPECT_FALSE(damaged.Ok);
    EXPECT_FALSE(damaged.Error.empty());
  }
  std::vector<uint8_t> corrupt = sink.Bytes;
  corrupt[40] ^= 0xFF;  // inside the text chunk: its checksum no longer matches
  EXPECT_FALSE(ReadPngRecipe(corrupt).Ok);
}

TEST(PictureFiles, SinkFailuresReachTheCaller) {
  class TFailingSink : public TPictureSink {
   public:
    // The very first write throws, so neither writer can finish a picture.
    void Write(std::string_view) override { throw std::runtime_error("disk full"); }
  };
  const std::vector<uint32_t> pixels = RandomPixels(16, 16, 1);
  for (const bool png : {false, true}) {
    TFailingSink sink;
    try {
      if (png)
        WritePng(pixels.data(), 16, 16, TRecipe{}, sink);
      else
        WriteBmp(pixels.data(), 16, 16, sink);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), "disk full");
    }
  }
}

}  // namespace
