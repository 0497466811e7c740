// Any bytes as a light-source file of chromulet-render.
//
// Properties: a refused file names its fault; an accepted set is within the
// file's ranges; its dump reads back to the identical set and dumps to the
// identical text; and a small frame of it is the same from the fast renderer
// as from the reference renderer, pixel for pixel.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "pictures/BitmapRenderer.h"
#include "pictures/FrameBitmap.h"
#include "synthesis/LightSources.h"
#include "synthesis/Renderer.h"
#include "synthesis/SourcesFile.h"

namespace {

// Odd sizes, so that vector code meets its row tails.
constexpr int FrameWidth = 11;
constexpr int FrameHeight = 7;
constexpr int32_t MaxColourWeight = 255;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameSet(const TLightSourceSet &a, const TLightSourceSet &b) {
  if (a.SourceCount != b.SourceCount) return false;
  for (int n = 1; n <= a.SourceCount; ++n) {
    if (!SameBits(a.SourceFalloff[n], b.SourceFalloff[n]) || a.SourceX[n] != b.SourceX[n] ||
        a.SourceY[n] != b.SourceY[n])
      return false;
    for (int c = 1; c <= 3; ++c)
      if (a.SourceColor[n][c] != b.SourceColor[n][c]) return false;
  }
  return true;
}

bool WithinFileRanges(const TLightSourceSet &set) {
  if (set.SourceCount > MaxSourceCount) return false;
  for (int n = 1; n <= set.SourceCount; ++n) {
    if (!std::isfinite(set.SourceFalloff[n]) || set.SourceFalloff[n] > 0) return false;
    for (int c = 1; c <= 3; ++c)
      if (set.SourceColor[n][c] < 0 || set.SourceColor[n][c] > MaxColourWeight) return false;
  }
  return true;
}

void CheckFrame(const TLightSourceSet &set) {
  constexpr size_t PixelCount = size_t{FrameWidth} * FrameHeight;
  std::vector<uint32_t> reference(PixelCount), fast(PixelCount);
  RenderReferencePixels(set, FrameWidth, FrameHeight, reference.data());
  RenderFramePixels(set, FrameWidth, FrameHeight, fast.data());
  for (size_t i = 0; i < PixelCount; ++i) {
    if (fast[i] != reference[i]) {
      std::fprintf(stderr, "pixel (%zu, %zu): fast renderer 0x%06X, reference 0x%06X\n", i % FrameWidth,
                   i / FrameWidth, fast[i], reference[i]);
      FUZZ_CHECK(fast[i] == reference[i]);
    }
  }
  // The bitmap form stores exactly those colours (display format).
  TFrameBitmap bitmap;
  bitmap.SetWidth(FrameWidth);
  bitmap.SetHeight(FrameHeight);
  RenderFrame(set, bitmap);
  for (int y = 0; y < FrameHeight; ++y)
    for (int x = 0; x < FrameWidth; ++x)
      FUZZ_CHECK(bitmap.Pixel(x, y) == (reference[static_cast<size_t>(y) * FrameWidth + x] | OpaqueBits));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);

  const TSourcesParse parsed = ParseSources(text);

  if (!parsed.Ok) {
    FUZZ_CHECK(!parsed.Error.empty());
    FUZZ_CHECK(parsed.Line > 0);  // a fault in the text is always named by its line
    return 0;
  }
  FUZZ_CHECK(WithinFileRanges(parsed.Set));

  const std::string dumped = FormatSources(parsed.Set);
  const TSourcesParse again = ParseSources(dumped);
  FUZZ_CHECK(again.Ok);
  FUZZ_CHECK(SameSet(parsed.Set, again.Set));
  FUZZ_CHECK(FormatSources(again.Set) == dumped);

  CheckFrame(parsed.Set);
  return 0;
}
