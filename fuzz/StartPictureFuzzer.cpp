// Any bytes as the start picture "Chromulet.bmp", taken the way the program
// takes it: loaded into the frame bitmap, cut or padded to the base size, a
// frame rendered into it, and saved.
//
// Properties: a refused file leaves the bitmap as it was; an accepted one
// gives a bitmap of its size; every rendered pixel is stored as the nearest
// colour the bitmap's format holds; the save succeeds and loads back to the
// same pixels and the same format, and saving that again gives the same file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "pictures/BitmapRenderer.h"
#include "pictures/Bmp.h"
#include "pictures/FrameBitmap.h"
#include "synthesis/LightSources.h"
#include "synthesis/Renderer.h"

namespace {

constexpr int32_t FuzzBaseWidth = 16;
constexpr int32_t FuzzBaseHeight = 12;
constexpr int UntouchedSide = 3;  // the bitmap's size before a load
constexpr QRgb UntouchedColour = 0xFF123456u;

// A few fixed sources spread over the small frame, covering many colours.
TLightSourceSet FixedSources() {
  TLightSourceSet set;
  const struct {
    double Falloff;
    int32_t X, Y, Red, Green, Blue;
  } sources[] = {
      {-0.004, 3, 2, 254, 40, 0},
      {-0.03, 12, 9, 0, 180, 254},
      {-0.3, 8, 5, 200, 200, 200},
      {-0.0, -50, 400, 17, 0, 90},
  };
  for (const auto &s : sources) {
    const int n = ++set.SourceCount;
    set.SourceFalloff[n] = s.Falloff;
    set.SourceX[n] = s.X;
    set.SourceY[n] = s.Y;
    set.SourceColor[n][1] = s.Red;
    set.SourceColor[n][2] = s.Green;
    set.SourceColor[n][3] = s.Blue;
  }
  return set;
}

bool SamePixels(const TFrameBitmap &a, const TFrameBitmap &b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// The format a saved bitmap comes back in: the display's as 24 bits.
bool SameSavedFormat(const TFrameBitmap::TPixelFormat &saved, const TFrameBitmap::TPixelFormat &loaded) {
  if (loaded.Display) return false;
  if (saved.Display) return loaded.BitsPerPixel == 24;
  if (saved.BitsPerPixel != loaded.BitsPerPixel) return false;
  if (saved.BitsPerPixel <= 8) return saved.Palette == loaded.Palette;
  if (saved.BitsPerPixel == 24) return true;
  return saved.RedMask == loaded.RedMask && saved.GreenMask == loaded.GreenMask &&
         saved.BlueMask == loaded.BlueMask;
}

std::vector<uint8_t> ReadBack(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *file = std::fopen(path.c_str(), "rb");
  FUZZ_CHECK(file != nullptr);
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const fuzz::TScratchFile input("Chromulet.bmp");
  static const fuzz::TScratchFile saved("Saved.bmp");
  static const TLightSourceSet sources = FixedSources();

  TFrameBitmap bitmap;
  bitmap.SetWidth(UntouchedSide);
  bitmap.SetHeight(UntouchedSide);
  bitmap.SetPixel(1, 1, UntouchedColour);
  try {
    fuzz::WriteScratch(input.Path, data, size);
    bitmap.LoadFromFile(input.Path);
  } catch (const TBitmapError &e) {
    FUZZ_CHECK(*e.what() != '\0');
    FUZZ_CHECK(bitmap.Width() == UntouchedSide && bitmap.Height() == UntouchedSide);
    FUZZ_CHECK(bitmap.Format().Display && bitmap.Pixel(1, 1) == UntouchedColour);
    return 0;
  }
  FUZZ_CHECK(bitmap.Width() > 0 && bitmap.Height() > 0);
  FUZZ_CHECK(bitmap.Image().width() == bitmap.Width() && bitmap.Image().height() == bitmap.Height());
  FUZZ_CHECK(Bmp::IsValidFormat(bitmap.Format()));

  // As at start-up: the start picture cut or padded to the base size, width
  // first, as the program's ResizeFrameBitmap does.
  bitmap.SetWidth(FuzzBaseWidth);
  bitmap.SetHeight(FuzzBaseHeight);
  FUZZ_CHECK(bitmap.Width() == FuzzBaseWidth && bitmap.Height() == FuzzBaseHeight);

  RenderFrame(sources, bitmap);
  std::vector<uint32_t> frame(size_t{FuzzBaseWidth} * FuzzBaseHeight);
  RenderReferencePixels(sources, FuzzBaseWidth, FuzzBaseHeight, frame.data());
  for (int y = 0; y < FuzzBaseHeight; ++y)
    for (int x = 0; x < FuzzBaseWidth; ++x)
      FUZZ_CHECK(bitmap.Pixel(x, y) ==
                 bitmap.NearestColour(frame[static_cast<size_t>(y) * FuzzBaseWidth + x]));

  bitmap.SaveToFile(saved.Path);  // a TBitmapError here is a finding
  TFrameBitmap back;
  back.LoadFromFile(saved.Path);
  FUZZ_CHECK(SamePixels(bitmap, back));
  FUZZ_CHECK(SameSavedFormat(bitmap.Format(), back.Format()));
  FUZZ_CHECK(back.SaveToBytes() == ReadBack(saved.Path));
  return 0;
}
