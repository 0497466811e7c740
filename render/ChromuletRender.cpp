// chromulet-render: makes Chromulet pictures without a window, one or a batch.
//
// Every input is checked before anything is rendered or written; bad input
// gives one error line on stderr and exit status 2, and leaves every output
// file as it was.

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/ProgramMain.h"
#include "cli/SignalWatch.h"
#include "cli/UsageError.h"
#include "files/Files.h"
#include "pictures/PictureFiles.h"
#include "pictures/PngFiles.h"
#include "render/OutputPattern.h"
#include "render/RenderBatch.h"
#include "render/RenderOptions.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "synthesis/DesignedSize.h"
#include "synthesis/LightSources.h"
#include "synthesis/SourceScaling.h"
#include "synthesis/SourcesFile.h"

#ifndef CHROMULET_VERSION
#error "CHROMULET_VERSION must be defined by the build"
#endif

namespace {

// Turns the command line into a finished batch plan and hands it to RunBatch. Run parses the
// options, answers help or version, and lets MakePlan gather all that can fail on bad input:
// format, file names, sources, settings and sizes. Faults found on the way are thrown as
// TUsageError and pass uncaught through Run to RunProgram. Only after the plan stands is a clock
// seed printed, the signal watch made and the batch run; its result then decides the message and
// the exit status.
constexpr char ProgramName[] = "chromulet-render";
// A PNG given to --sources may be a large picture; only its chunks before
// the pixels are read, but the file is read whole.
constexpr uint64_t MaxSourcesPictureBytes = uint64_t{256} << 20;
// Also returned when RunBatch reports a failure, so status 2 covers errors while writing as well
// as bad input.
constexpr int ExitBadInput = 2;
// The shell's convention of 128 plus the signal number: SIGINT (2) gives 130, SIGTERM (15) gives
// 143.
constexpr int ExitSignalBase = 128;
constexpr int ExitFailure = 1;
constexpr TProgram Program{ProgramName, CHROMULET_VERSION, ExitBadInput, ExitFailure};

// A composition read from --sources, and the size it was made for.
struct TComposition {
  TLightSourceSet Set;
  // A plain sources file has no size of its own, so this default stands unless the file proves to
  // be a PNG.
  TSize Size{DesignedWidth, DesignedHeight};
};

// A sources file, or a PNG picture that carries its sources.
TComposition ReadComposition(const std::string &path) {
  std::vector<uint8_t> bytes;
  try {
    // Whether the file is a PNG is known only from its bytes, so the read allows the larger
    // picture limit; the tighter limit for plain text follows below.
    bytes = ReadRegularFile(path, MaxSourcesPictureBytes);
  } catch (const TFileError &e) {
    if (e.Error() == EFBIG)
      throw TUsageError(path + ": the sources file is larger than " + std::to_string(MaxSourcesPictureBytes) +
                        " bytes");
    throw TUsageError(path + ": " + (e.Operation() == TFileOperation::Read ? "cannot read" : "cannot open") +
                      " the sources file: " + FileErrorText(e.Error()));
  }
  TComposition composition;
  std::string text;
  std::string where = path;
  if (IsPng(bytes)) {
    const TPngRecipe recipe = ReadPngRecipe(bytes);
    if (!recipe.Ok) throw TUsageError(path + ": " + recipe.Error);
    text = recipe.Recipe.Sources;
    // The picture's own size replaces the designed one, so that rendering its sources without
    // --size or --scale gives a picture of the same size.
    composition.Size = {recipe.Width, recipe.Height};
    where += " (\"" + std::string(SourcesKeyword) + "\" line ";
  } else {
    if (bytes.size() > MaxSourcesFileBytes)
      throw TUsageError(path + ": the sources file is larger than " + std::to_string(MaxSourcesFileBytes) +
                        " bytes");
    text.assign(bytes.begin(), bytes.end());
  }
  // Line numbers in a parse error count within this text: for a PNG that is the chunk's text, not
  // the file, which is why the message names the keyword.
  const TSourcesParse parsed = ParseSources(text);
  if (!parsed.Ok) {
    if (IsPng(bytes)) throw TUsageError(where + std::to_string(parsed.Line) + "): " + parsed.Error);
    throw TUsageError(path + (parsed.Line > 0 ? ":" + std::to_string(parsed.Line) : std::string()) + ": " +
                      parsed.Error);
  }
  composition.Set = parsed.Set;
  return composition;
}

void ScaleSet(TLightSourceSet &set, double factor) {
  // ScaleSources works on the set in place; the copy lets the error quote the position as the user
  // gave it.
  const TLightSourceSet given = set;
  const std::optional<TScaleFault> fault = ScaleSources(set, factor);
  if (!fault) return;
  const int n = fault->Source;
  if (fault->Position)
    throw TUsageError("--scale: source " + std::to_string(n) + " at (" + std::to_string(given.SourceX[n]) +
                      ", " + std::to_string(given.SourceY[n]) +
                      ") lies outside the signed 32-bit range once scaled");
  throw TUsageError("--scale: the fall-off of source " + std::to_string(n) + " is not finite once scaled");
}

TSize ScaledSize(TSize size, double factor) {
  const std::optional<int64_t> width = ScaledLength(size.Width, factor, 0, MaxSide);
  const std::optional<int64_t> height = ScaledLength(size.Height, factor, 0, MaxSide);
  if (!width || !height || !SizeWithinLimits(*width, *height))
    throw TUsageError("--scale: " + std::to_string(size.Width) + "x" + std::to_string(size.Height) +
                      " scaled lies beyond the limits (each side 1.." + std::to_string(MaxSide) +
                      ", at most " + std::to_string(MaxPictureArea) + " pixels); give --size");
  // Both lengths were held to MaxSide above, so narrowing them to 32 bits loses nothing.
  return {static_cast<int32_t>(*width), static_cast<int32_t>(*height)};
}

// Ignores ASCII case in text only, so ending must be given in lower case: "A.PNG" ends with
// ".png", but nothing would match ".PNG".
bool EndsWith(const std::string &text, const std::string &ending) {
  if (text.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    char c = text[text.size() - ending.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

// An explicit --format wins over the name, so "x.bmp" with --format png holds a PNG. In a batch
// the ending is read from the unexpanded pattern, such as "pic-%d.png".
TPictureFormat ChooseFormat(const TRenderOptions &options) {
  if (options.Format) return *options.Format;
  if (EndsWith(options.Out, ".png")) return TPictureFormat::Png;
  if (EndsWith(options.Out, ".bmp")) return TPictureFormat::Bmp;
  throw TUsageError("--out: cannot tell the format from \"" + options.Out +
                    "\" (name it .png or .bmp, or give --format png|bmp)");
}

// With pattern false, percent signs are ordinary characters and "50%d.png" is the file's real
// name. With pattern true and count 1, "pic-%04d.png" and --first 7 give "pic-0007.png".
TOutputPattern NamePattern(const std::string &option, const std::string &text, bool pattern, uint32_t count) {
  if (!pattern) return TOutputPattern::Literal(text);
  std::string error;
  const std::optional<TOutputPattern> parsed = TOutputPattern::Parse(text, error);
  if (!parsed) throw TUsageError(option + ": " + error);
  // Without a field every picture of the batch would expand to the same name and replace the one
  // before.
  if (count > 1 && !parsed->HasField())
    throw TUsageError(option + ": a batch of " + std::to_string(count) +
                      " pictures needs a number field (%d) in \"" + text + "\"");
  return *parsed;
}

uint64_t SeedFromClock() {
  // splitmix64 of the time and the process number: runs in the same
  // nanosecond in different processes still differ.
  uint64_t z = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(getpid()) << 32);
  // Each of these steps can be undone modulo 2^64, so different inputs keep different seeds. The
  // mixing matters because picture i takes the seed BaseSeed + i - 1: with raw clock values, two
  // batches started a few ticks apart would share most of their pictures.
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

TBatchPlan MakePlan(const TRenderOptions &options) {
  TBatchPlan plan;
  // Giving either option, even --count 1 or --first 0, turns the names into patterns; their values
  // don't matter here.
  const bool patterns = options.Count || options.First;
  plan.Count = options.Count.value_or(1);
  plan.First = options.First.value_or(1);
  if (!options.SourcesPath.empty() && plan.Count > 1)
    throw TUsageError("--sources takes no --count above 1 (it gives one composition)");
  if (options.Scale && options.SourcesPath.empty()) throw TUsageError("--scale needs --sources");
  plan.Format = ChooseFormat(options);
  plan.Out = NamePattern("--out", options.Out, patterns, plan.Count);
  if (!options.DumpPath.empty()) {
    plan.Dump = NamePattern("--dump-sources", options.DumpPath, patterns, plan.Count);
    // One set holds both kinds of names, because a clash can lie between different pictures: with
    // "p%d.png" and "p1%d.png", the dump of picture 1 and the output of picture 11 are both
    // "p11.png".
    std::set<std::string> names;
    for (uint32_t i = 0; i < plan.Count; ++i) {
      const bool fresh = names.insert(plan.Out.Expand(plan.First + i)).second;
      if (!fresh || !names.insert(plan.Dump->Expand(plan.First + i)).second)
        throw TUsageError("--out and --dump-sources name the same file");
    }
  }

  if (!options.SourcesPath.empty()) {
    TComposition composition = ReadComposition(options.SourcesPath);
    const double factor = options.Scale.value_or(1.0);
    if (options.Scale) ScaleSet(composition.Set, factor);
    // A fixed set tells RunBatch to draw nothing, so Settings, Window and BaseSeed keep their
    // defaults and a file given to --settings is not even opened.
    plan.FixedSet = composition.Set;
    // --size replaces only the picture's size; the sources have already been scaled by the factor.
    plan.Size = options.Size ? *options.Size : ScaledSize(composition.Size, factor);
  } else {
    plan.Size = options.Size.value_or(TSize{DesignedWidth, DesignedHeight});
    if (!options.SettingsPath.empty()) plan.Settings = LoadSettingsFile(options.SettingsPath);
    // Must follow the choice of plan.Size, which is the window's default.
    plan.Window = options.Window.value_or(plan.Size);
    plan.BaseSeed = options.Seed ? *options.Seed : SeedFromClock();
  }
  plan.ShowProgress = !options.Quiet && isatty(STDERR_FILENO) == 1;
  return plan;
}

// "pictures 1-3, 5 and 9 (5 of 20)"
std::string WrittenText(const std::vector<uint32_t> &written, uint32_t count) {
  if (written.empty()) return "no picture was written";
  std::vector<std::string> runs;
  // Expects ascending numbers, as RunBatch returns them. Each pass takes one run from i to j: for
  // 1, 2, 3, 5, 9 the first ends at j = 2 and gives "1-3", then i = 3 gives "5" and i = 4 gives
  // "9".
  for (size_t i = 0; i < written.size();) {
    size_t j = i;
    while (j + 1 < written.size() && written[j + 1] == written[j] + 1) ++j;
    std::string run = std::to_string(written[i]);
    if (j > i) run.append("-").append(std::to_string(written[j]));
    runs.push_back(run);
    i = j + 1;
  }
  std::string text = written.size() == 1 && runs.size() == 1 ? "wrote picture " : "wrote pictures ";
  for (size_t i = 0; i < runs.size(); ++i)
    text += (i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + runs[i];
  return text + " (" + std::to_string(written.size()) + " of " + std::to_string(count) + ")";
}

int Run(const std::vector<std::string> &args) {
  const TRenderOptions options = ParseRenderOptions(args);
  if (AnswerHelpOrVersion(Program, options.Help, options.Version, RenderHelpText)) return 0;
  const TBatchPlan plan = MakePlan(options);
  // The flush puts the seed out before any drawing, so that a run cut short can still be repeated.
  // Seed is optional, so --seed 0 counts as given and prints nothing.
  if (!plan.FixedSet && !options.Seed) std::cout << "seed " << plan.BaseSeed << std::endl;

  // Before the workers start, so that the signals are blocked in each of them.
  TSignalWatch stopSignals(BatchStopSignals);
  const TBatchResult result = RunBatch(plan, stopSignals);
  // Tested before the error: when a run has both, the signal decides the status and the error text
  // is not shown.
  if (result.Signal != 0) {
    std::cerr << ProgramName << ": interrupted; " << WrittenText(result.Written, plan.Count) << "\n";
    return ExitSignalBase + result.Signal;
  }
  if (!result.Error.empty()) {
    std::cerr << ProgramName << ": " << result.Error
              << (plan.Count > 1 ? "; " + WrittenText(result.Written, plan.Count) : std::string()) << "\n";
    return ExitBadInput;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return RunProgram(Program, argc, argv, Run); }
