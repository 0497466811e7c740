// chromulet-icon-tool: the build-time step that makes the icon's light
// sources fit each hicolor size; chromulet-render then renders them as the
// icon's PNG files. Built and run by the build only; never installed.
//
//   chromulet-icon-tool scale SOURCES BASE SIZE OUT
//       SOURCES holds a composition drawn for a BASE x BASE picture; OUT gets
//       the same composition for a SIZE x SIZE picture, scaled by SIZE / BASE
//       as chromulet-render --scale scales one (every position rounded to the
//       nearest pixel, halves away from zero; every fall-off divided by the
//       factor squared), so each glow keeps its share of the picture. A glow
//       narrower than a pixel at SIZE is left out: it would light one lone
//       pixel, noise rather than detail in a small icon.
//
// Bad input gives one error line on stderr and exit status 2.

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/UsageError.h"
#include "files/Files.h"
#include "synthesis/SourceScaling.h"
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

void Scale(const std::string &sourcesPath, int32_t base, int32_t size, const std::string &outPath) {
  const TSourcesParse parsed = ReadSourcesFile(sourcesPath);
  if (!parsed.Ok)
    throw TUsageError(sourcesPath + (parsed.Line > 0 ? ":" + std::to_string(parsed.Line) : std::string()) +
                      ": " + parsed.Error);
  TLightSourceSet scaled = parsed.Set;
  if (const std::optional<TScaleFault> fault = ScaleSources(scaled, static_cast<double>(size) / base))
    throw TUsageError(fault->Position ? "a scaled position does not fit in 32 bits"
                                      : "a scaled fall-off is not finite");
  TLightSourceSet set;
  for (int n = 1; n <= scaled.SourceCount; ++n) {
    if (scaled.SourceFalloff[n] < NarrowestFalloff) continue;
    const int kept = ++set.SourceCount;
    set.SourceFalloff[kept] = scaled.SourceFalloff[n];
    set.SourceX[kept] = scaled.SourceX[n];
    set.SourceY[kept] = scaled.SourceY[n];
    for (int c = 1; c <= 3; ++c) set.SourceColor[kept][c] = scaled.SourceColor[n][c];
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
