/*
 * Makes one picture at a time, measures how long that took, and can stamp the time onto the
 * pixels. Next fills the member Set with light sources and renders them into the caller's buffer,
 * and the random generator carries on from call to call. DrawFrameTime works on finished pixels,
 * so it has to come after Next.
 */
#include "saver/PictureMaker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "synthesis/Renderer.h"

namespace {

// A 3 x 5 pixel font for the frame time: each glyph is five rows of three
// bits, the highest bit leftmost.
constexpr int GlyphWidth = 3;
constexpr int GlyphHeight = 5;
constexpr int GlyphGap = 1;
constexpr int TextMargin = 2;               // in glyph pixels, around the text
constexpr int PixelsPerGlyphPixelAt = 270;  // one screen pixel per glyph pixel per this many rows
constexpr uint32_t TextColour = 0x00FFFFFFu;
constexpr uint32_t BackgroundColour = 0x00000000u;

struct TGlyph {
  char Character;
  std::array<uint8_t, GlyphHeight> Rows;
};

// The glyph 1 has the rows 2, 6, 2, 2, 7: its second row, binary 110, lights the left and middle
// pixels.
constexpr TGlyph Glyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {' ', {0, 0, 0, 0, 0}},
    {'m', {0, 0, 7, 7, 5}}, {'s', {0, 3, 6, 3, 6}},
};

const TGlyph *FindGlyph(char c) {
  for (const TGlyph &glyph : Glyphs)
    if (glyph.Character == c) return &glyph;
  return nullptr;
}

void FillRect(uint32_t *pixels, int width, int height, int x0, int y0, int w, int h, uint32_t colour) {
  // Cuts the far edges to the picture, so a box larger than a small picture is clipped.
  const int x1 = std::min(width, x0 + w), y1 = std::min(height, y0 + h);
  for (int y = std::max(0, y0); y < y1; ++y)
    std::fill(pixels + static_cast<size_t>(y) * width + std::max(0, x0),
              pixels + static_cast<size_t>(y) * width + x1, colour);
}

}  // namespace

TPictureMaker::TPictureMaker(const TSettings &settings, std::optional<uint64_t> seed) : Settings(settings) {
  if (seed) Random.Seed(*seed);
}

void TPictureMaker::Next(int width, int height, uint32_t *out) {
  const auto start = std::chrono::steady_clock::now();
  GenerateSources(Settings, width, height, Random, Set);
  RenderFramePixels(Set, width, height, out);
  Milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void DrawFrameTime(uint32_t *pixels, int width, int height, double milliseconds) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.1f ms", milliseconds);
  if (length <= 0) return;
  // 1080 rows give a scale of 4, hence an advance of 16 and a margin of 8; below 540 rows the
  // scale is 1.
  const int scale = std::max(1, height / PixelsPerGlyphPixelAt);
  const int advance = (GlyphWidth + GlyphGap) * scale;
  const int margin = TextMargin * scale;
  // Seven characters at scale 4 need 16 + 112 - 4 = 124 by 36 pixels; the gap after the last glyph
  // is dropped.
  FillRect(pixels, width, height, 0, 0, margin * 2 + advance * length - GlyphGap * scale,
           margin * 2 + GlyphHeight * scale, BackgroundColour);
  for (int i = 0; i < length; ++i) {
    const TGlyph *glyph = FindGlyph(text[i]);
    // A character without a glyph, such as a minus sign, leaves its cell blank but keeps its
    // width.
    if (glyph == nullptr) continue;
    for (int row = 0; row < GlyphHeight; ++row)
      for (int column = 0; column < GlyphWidth; ++column)
        if (glyph->Rows[row] & (1u << (GlyphWidth - 1 - column)))
          FillRect(pixels, width, height, margin + i * advance + column * scale, margin + row * scale, scale,
                   scale, TextColour);
  }
}
