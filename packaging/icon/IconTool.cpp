// chromulet-icon-tool: the build-time step that makes the icon's light
// sources fit each hicolor size; chromulet-render then renders them as the
// icon's PNG files. Built and run by the build only; never installed.
//
//   chromulet-icon-tool scale SOURCES BASE SIZE OUT
//       SOURCES holds a composition drawn for a BASE x BASE picture; OUT gets
//       the same composition for a SIZE x SIZE picture: every position times
//       SIZE / BASE (rounded to the nearest pixel), every fall-off times
//       (BASE / SIZE)^2, so each glow keeps its share of the picture. A glow
//       narrower than a pixel at SIZE is left out: it would light one lone
//       pixel, noise rather than detail in a small icon.
//
// Bad input gives one error line on stderr and exit status 2.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/UsageError.h"
#include "files/Files.h"
#include "synthesis/SourcesFile.h"

namespace {

constexpr char ProgramName[] = "chromulet-icon-tool";
constexpr int ExitBadInput = 2;
constexpr int32_t MaxIconSide = 4096;
// A source whose weight a pixel away is below 1/e (fall-off below -1 per
// squared pixel) is narrower than a pixel.
constexpr double NarrowestFalloff = -1.0;
constexpr char UsageText[] = "usage: chromulet-icon-tool scale SOURCES BASE SIZE OUT";

int32_t ParseSide(std::string_view text) {
  int32_t side = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), side);
  if (status != std::errc() || end != text.data() + text.size() || side < 1 || side > MaxIconSide)
    throw TUsageError("bad side \"" + std::string(text) + "\" (expected 1.." + std::to_string(MaxIconSide) +
                      ")");
  return side;
}

int32_t ScaledPosition(int32_t position, double factor) {
  const double scaled = std::nearbyint(position * factor);
  if (!(std::fabs(scaled) <= std::numeric_limits<int32_t>::max()))
    throw TUsageError("a scaled position does not fit in 32 bits");
  return static_cast<int32_t>(scaled);
}

void Scale(const std::string &sourcesPath, int32_t base, int32_t size, const std::string &outPath) {
  const TSourcesParse parsed = ReadSourcesFile(sourcesPath);
  if (!parsed.Ok)
    throw TUsageError(sourcesPath + (parsed.Line > 0 ? ":" + std::to_string(parsed.Line) : std::string()) +
                      ": " + parsed.Error);
  const TLightSourceSet &given = parsed.Set;
  const double factor = static_cast<double>(size) / base;
  TLightSourceSet set;
  for (int n = 1; n <= given.SourceCount; ++n) {
    const double falloff = given.SourceFalloff[n] / (factor * factor);
    if (falloff < NarrowestFalloff) continue;
    const int kept = ++set.SourceCount;
    set.SourceFalloff[kept] = falloff;
    set.SourceX[kept] = ScaledPosition(given.SourceX[n], factor);
    set.SourceY[kept] = ScaledPosition(given.SourceY[n], factor);
    for (int c = 1; c <= 3; ++c) set.SourceColor[kept][c] = given.SourceColor[n][c];
  }
  try {
    ReplaceFileContents(outPath, FormatSources(set), TLockedFolder::Refuse);
  } catch (const TFileError &e) {
    throw TUsageError(outPath + ": cannot write: " + FileErrorText(e.Error()));
  }
}

int Run(int argc, char **argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "scale" && argc == 6) {
    Scale(argv[2], ParseSide(argv[3]), ParseSide(argv[4]), argv[5]);
    return 0;
  }
  throw TUsageError(UsageText);
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception &e) {
    std::cerr << ProgramName << ": " << e.what() << "\n";
    return ExitBadInput;
  }
}
