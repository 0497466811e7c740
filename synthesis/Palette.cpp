// The colour scheme of a picture from its light sources, on a sample grid
// (see Palette.h for what each colour is).

#include "synthesis/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "synthesis/PictureSamples.h"
#include "synthesis/Renderer.h"

namespace {

constexpr int ChannelMax = 255;
constexpr int AccentCount = 6;
const TRgb White{255, 255, 255};
const TRgb Black{0, 0, 0};

int SourceCount(const TLightSourceSet &set) { return std::min<int>(set.SourceCount, MaxSourceCount); }

// The points one source colour dominates (or none, with FirstSource 0), and
// the sum of their rendered colours.
struct TRegion {
  TRgb Colour;
  int FirstSource = 0;
  int64_t Points = 0;
  std::array<int64_t, 3> Sum{};
};

TRgb ColourAtCentre(const TLightSourceSet &set, int n) {
  int terms[3];
  SourceTerms(set, n, set.SourceX[n], set.SourceY[n], terms);
  return {static_cast<uint8_t>(terms[0]), static_cast<uint8_t>(terms[1]), static_cast<uint8_t>(terms[2])};
}

// Regions[0] is the one of none; the others, one for each distinct source
// colour, in the order of their first source. regionOf[n] is source n's.
std::vector<TRegion> EmptyRegions(const TLightSourceSet &set,
                                  std::array<size_t, MaxSourceCount + 1> &regionOf) {
  std::vector<TRegion> regions(1);
  for (int n = 1; n <= SourceCount(set); ++n) {
    const TRgb colour = ColourAtCentre(set, n);
    const auto same = std::find_if(regions.begin() + 1, regions.end(),
                                   [&](const TRegion &r) { return r.Colour == colour; });
    regionOf[static_cast<size_t>(n)] = static_cast<size_t>(same - regions.begin());
    if (same == regions.end()) regions.push_back({colour, n, 0, {}});
  }
  return regions;
}

std::vector<TRegion> Regions(const TLightSourceSet &set, int32_t width, int32_t height) {
  std::array<size_t, MaxSourceCount + 1> regionOf{};
  std::vector<TRegion> regions = EmptyRegions(set, regionOf);
  for (const TPictureSample &sample : SamplePicture(set, SampleGrid(width, height, SamplePointCount))) {
    TRegion &region = regions[regionOf[static_cast<size_t>(sample.Dominant)]];
    ++region.Points;
    for (int c = 0; c < 3; ++c) region.Sum[c] += sample.Colour[c];
  }
  return regions;
}

// More points first; on a tie a source colour before none, and the lower
// first source first.
bool Wider(const TRegion &a, const TRegion &b) {
  if (a.Points != b.Points) return a.Points > b.Points;
  if ((a.FirstSource == 0) != (b.FirstSource == 0)) return b.FirstSource == 0;
  return a.FirstSource < b.FirstSource;
}

TRgb MeanColour(const TRegion &region) {
  if (region.Points == 0) return Black;
  std::array<uint8_t, 3> mean{};
  for (int c = 0; c < 3; ++c)
    mean[c] = static_cast<uint8_t>((region.Sum[c] + region.Points / 2) / region.Points);
  return {mean[0], mean[1], mean[2]};
}

// `from` mixed num/den of the way towards `to`, each channel rounded.
TRgb Mix(TRgb from, TRgb to, int num, int den) {
  const auto channel = [&](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((a * (den - num) + b * num + den / 2) / den);
  };
  return {channel(from.R, to.R), channel(from.G, to.G), channel(from.B, to.B)};
}

// Light: black on it has a higher contrast than white.
bool IsLight(TRgb c) { return ContrastRatio(c, Black) > ContrastRatio(c, White); }

TRgb AwayFrom(TRgb c) { return IsLight(c) ? Black : White; }

double Linear(uint8_t channel) {
  const double v = channel / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(TRgb c) {
  return 0.2126 * Linear(c.R) + 0.7152 * Linear(c.G) + 0.0722 * Linear(c.B);
}

double ContrastRatio(TRgb a, TRgb b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string HexColour(TRgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.R, c.G, c.B);
  return text;
}

namespace {

// The source colour of the highest contrast with the background, moved
// towards white or black until it reaches MinimumContrast.
TRgb Foreground(const std::vector<TRgb> &colours, TRgb background) {
  const TRgb target = AwayFrom(background);
  TRgb natural = target;
  double best = 0;
  for (const TRgb &c : colours) {
    if (ContrastRatio(c, background) > best) {
      best = ContrastRatio(c, background);
      natural = c;
    }
  }
  for (int step = 0; step < ChannelMax; ++step) {
    const TRgb moved = Mix(natural, target, step, ChannelMax);
    if (ContrastRatio(moved, background) >= MinimumContrast) return moved;
  }
  return target;
}

// Colours 1..6: the distinct colours first, then their varied repeats.
void Accents(const std::vector<TRgb> &colours, TPalette &palette) {
  const int distinct = static_cast<int>(colours.size());
  if (distinct == 0) {
    for (int i = 0; i < AccentCount; ++i)
      palette.Colors[1 + i] = Mix(palette.Background, palette.Foreground, i + 1, AccentCount + 1);
    return;
  }
  const int passes = (AccentCount + distinct - 1) / distinct;
  for (int i = 0; i < AccentCount; ++i) {
    const TRgb base = colours[static_cast<size_t>(i % distinct)];
    palette.Colors[1 + i] = Mix(base, AwayFrom(base), i / distinct, 2 * passes);
  }
}

}  // namespace

TPalette PictureColours(const TLightSourceSet &set, int32_t width, int32_t height) {
  std::vector<TRegion> regions = Regions(set, width, height);
  std::stable_sort(regions.begin(), regions.end(), Wider);
  std::vector<TRgb> colours;
  for (const TRegion &region : regions)
    if (region.FirstSource != 0) colours.push_back(region.Colour);
  TPalette palette;
  palette.Background = MeanColour(regions.front());
  palette.Foreground = Foreground(colours, palette.Background);
  palette.Cursor = palette.Foreground;
  if (colours.size() > AccentCount) colours.resize(AccentCount);
  Accents(colours, palette);
  palette.Colors[0] = palette.Background;
  palette.Colors[7] = palette.Foreground;
  palette.Colors[8] = Mix(palette.Background, AwayFrom(palette.Background), 1, 4);
  for (int i = 1; i <= AccentCount; ++i) palette.Colors[8 + i] = Mix(palette.Colors[i], White, 1, 4);
  palette.Colors[15] = palette.Foreground;
  return palette;
}
