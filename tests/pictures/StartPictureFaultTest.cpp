// A start picture "Chromulet.bmp" that is not a whole bitmap: loading it gives
// a clear error and leaves the frame bitmap as it was. A header that claims
// enormous dimensions costs no giant allocation: the load runs with a bounded
// address space and must not grow it by much.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "pictures/FrameBitmap.h"
#include "tests/common/SystemFaults.h"
#include "tests/common/TestFiles.h"

namespace faults {

using namespace systemfaults;

namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t AddressSpaceAllowance = 512 * MiB;  // beyond what the process holds
constexpr uint64_t LoadGrowthLimit = 64 * MiB;         // what a refused load may cost at most
constexpr int UntouchedSide = 4;
constexpr QRgb UntouchedColour = 0xFF2040F0u;

TFrameBitmap UntouchedBitmap() {
  TFrameBitmap bitmap;
  bitmap.SetWidth(UntouchedSide);
  bitmap.SetHeight(UntouchedSide);
  bitmap.SetPixel(2, 1, UntouchedColour);
  return bitmap;
}

bool IsUntouched(const TFrameBitmap &bitmap) {
  return bitmap.Width() == UntouchedSide && bitmap.Height() == UntouchedSide && bitmap.Format().Display &&
         bitmap.Pixel(2, 1) == UntouchedColour;
}

struct TEnormousHeader {
  const char *Name;
  testfiles::TBmpFile Layout;
};

const TBytes NoPixels{};

// Test failures name the case.
void PrintTo(const TEnormousHeader &c, std::ostream *out) { *out << c.Name; }

class EnormousHeaderTest : public ::testing::TestWithParam<TEnormousHeader> {};

TEST_P(EnormousHeaderTest, RefusedClearlyWithoutAGiantAllocation) {
  const TScratchFolder scratch;
  const std::string path = scratch.Path("Chromulet.bmp");
  WriteBytes(path, testfiles::BuildWholeBmp(GetParam().Layout));

  const TChildOutcome outcome = RunInChild([&] {
    LimitAddressSpaceGrowth(AddressSpaceAllowance);
    const uint64_t before = PeakVirtualBytes();
    TFrameBitmap bitmap = UntouchedBitmap();
    std::string error = "none";
    try {
      bitmap.LoadFromFile(path);
    } catch (const TBitmapError &e) {
      // A clear error names the file's fault, not a lack of memory.
      error = e.what()[0] == '\0' ? "empty text" : std::strstr(e.what(), "memory") ? e.what() : "clear";
    }
    const uint64_t growth = PeakVirtualBytes() - before;
    return "error=" + error + " bitmap=" + (IsUntouched(bitmap) ? "untouched" : "changed") +
           " address-space-growth=" +
           (growth <= LoadGrowthLimit ? "small" : std::to_string(growth / MiB) + " MiB");
  });

  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "error=clear bitmap=untouched address-space-growth=small");
}

INSTANTIATE_TEST_SUITE_P(
    Headers, EnormousHeaderTest,
    ::testing::Values(
        // 3.6 GB of pixels claimed by a file of a few bytes.
        TEnormousHeader{"Huge", {.Width = 30000, .Height = 30000, .BitsPerPixel = 24, .PixelData = NoPixels}},
        // Just within the largest size taken, 256 MiB of pixels, none there.
        TEnormousHeader{"LargestTakenWithoutPixels",
                        {.Width = 32768, .Height = 2048, .BitsPerPixel = 32, .PixelData = TBytes(64, 0x55)}},
        TEnormousHeader{"WidestRow",
                        {.Width = 0x7FFFFFFF, .Height = 1, .BitsPerPixel = 1, .PixelData = NoPixels}},
        TEnormousHeader{"MostRowsTopDown",
                        {.Width = 1, .Height = INT32_MIN, .BitsPerPixel = 8, .PixelData = NoPixels}},
        TEnormousHeader{
            "CoreHeader",
            {.HeaderSize = 12, .Width = 65535, .Height = 65535, .BitsPerPixel = 24, .PixelData = NoPixels}},
        TEnormousHeader{"RunLength",
                        {.Width = 40000,
                         .Height = 40000,
                         .BitsPerPixel = 8,
                         .Compression = testfiles::BiRle8,
                         .PixelData = TBytes{0, 1}}},
        TEnormousHeader{"BitFieldsV5",
                        {.HeaderSize = 124,
                         .Width = 20000,
                         .Height = 20000,
                         .BitsPerPixel = 32,
                         .Compression = testfiles::BiBitfields,
                         .Masks = {0xFF0000, 0xFF00, 0xFF},
                         .PixelData = NoPixels}}),
    [](const ::testing::TestParamInfo<TEnormousHeader> &p) { return std::string(p.param.Name); });

// Every cut of a whole file short of its end is refused; the bitmap stays.
struct TWholeFile {
  const char *Name;
  testfiles::TBmpFile Layout;
};

// Test failures name the case.
void PrintTo(const TWholeFile &c, std::ostream *out) { *out << c.Name; }

class TruncatedPictureTest : public ::testing::TestWithParam<TWholeFile> {};

TEST_P(TruncatedPictureTest, EveryCutIsRefusedAndTheBitmapStays) {
  const TScratchFolder scratch;
  const std::string path = scratch.Path("Chromulet.bmp");
  const TBytes whole = testfiles::BuildWholeBmp(GetParam().Layout);

  TFrameBitmap complete;
  WriteBytes(path, whole);
  ASSERT_NO_THROW(complete.LoadFromFile(path)) << "the whole file must load";

  for (size_t length = 0; length < whole.size(); ++length) {
    WriteBytes(path, TBytes(whole.begin(), whole.begin() + static_cast<long>(length)));
    TFrameBitmap bitmap = UntouchedBitmap();
    try {
      bitmap.LoadFromFile(path);
      ADD_FAILURE() << "the first " << length << " of " << whole.size() << " bytes loaded";
    } catch (const TBitmapError &e) {
      EXPECT_STRNE(e.what(), "") << "cut at " << length;
    }
    EXPECT_TRUE(IsUntouched(bitmap)) << "cut at " << length;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TruncatedPictureTest,
    ::testing::Values(
        TWholeFile{"Palette4", {.Width = 5, .Height = 3, .BitsPerPixel = 4, .PatternedRows = true}},
        TWholeFile{"Palette1TopDown", {.Width = 9, .Height = -2, .BitsPerPixel = 1, .PatternedRows = true}},
        TWholeFile{"Rgb24", {.Width = 3, .Height = 2, .BitsPerPixel = 24, .PatternedRows = true}},
        TWholeFile{"Bitfields16",
                   {.Width = 3,
                    .Height = 2,
                    .BitsPerPixel = 16,
                    .Compression = testfiles::BiBitfields,
                    .Masks = {0xF800, 0x07E0, 0x001F},
                    .PatternedRows = true}},
        TWholeFile{"Core4",
                   {.HeaderSize = 12, .Width = 7, .Height = 2, .BitsPerPixel = 4, .PatternedRows = true}},
        TWholeFile{"V5Rgb32",
                   {.HeaderSize = 124, .Width = 2, .Height = 2, .BitsPerPixel = 32, .PatternedRows = true}}),
    [](const ::testing::TestParamInfo<TWholeFile> &p) { return std::string(p.param.Name); });

// Entries that are no file: a folder gives the system's error, a pipe with no
// writer neither blocks nor loads.
TEST(StartPictureEntryTest, FolderAndPipeAreRefusedAtOnce) {
  const TScratchFolder scratch;
  const std::string folder = scratch.Path("folder.bmp");
  const std::string pipe = scratch.Path("pipe.bmp");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);

  const TChildOutcome outcome = RunInChild(
      [&] {
        std::string report;
        for (const std::string &path : {folder, pipe}) {
          TFrameBitmap bitmap = UntouchedBitmap();
          try {
            bitmap.LoadFromFile(path);
            report += "loaded";
          } catch (const TBitmapError &e) {
            report += path == folder ? "refused(" + ErrorName(e.ErrorCode()) + ")" : std::string("refused");
          }
          report += IsUntouched(bitmap) ? " untouched; " : " changed; ";
        }
        return report;
      },
      10);

  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "refused(EISDIR) untouched; refused untouched; ");
}

}  // namespace
}  // namespace faults
