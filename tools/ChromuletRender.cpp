// chromulet-render: makes one Chromulet picture without a window.
//
// Every input is checked before anything is rendered or written; bad input
// gives one error line on stderr and exit status 2, and leaves every output
// file as it was.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "DesignedSize.h"
#include "Files.h"
#include "FrameBitmap.h"
#include "LightSources.h"
#include "Random.h"
#include "Renderer.h"
#include "Settings.h"
#include "SourcesFile.h"

namespace {

constexpr char ProgramName[] = "chromulet-render";
// Applies to each side of both --size and --window, through ParseSide.
constexpr int32_t MaxSide = 16384;
// 8192x8192 is exactly this many pixels and passes; 16384x16384 is four times as many and is
// refused, although each side is in range. Only --size is held to this limit.
constexpr int64_t MaxPictureArea = int64_t{1} << 26;  // 64 megapixels
constexpr int ExitBadInput = 2;
constexpr int ExitFailure = 1;

// The help text names the default size, DesignedWidth x DesignedHeight.
static_assert(DesignedWidth == 308 && DesignedHeight == 269);
// Printed as it stands. The side and area limits are typed out in the text, so a change to MaxSide
// or MaxPictureArea has to be repeated here; the assertion above guards only the default size.
constexpr char HelpText[] = R"(Usage: chromulet-render --out PATH [options]

Makes one Chromulet picture, a frame of coloured light sources, and writes it
as a BMP file (24 bits per pixel), exactly as the program's save command does.

Options:
  --out PATH           the picture to write (required); an existing file is
                       replaced only by a complete new one
  --size WxH           the picture's size in pixels (default 308x269)
  --window WxH         the window's outer size over which the sources are
                       drawn (default: the same as --size)
  --settings FILE      take MinSources, MaxSources and SoftnessRange from a
                       settings file in the format of "Chromulet.dat"
                       (default: the program's defaults, 15 20 2)
  --seed N             seed the random generator (0..18446744073709551615);
                       the same seed and options give the same picture
                       (default: seeded from the clock)
  --sources FILE       render exactly the light sources in FILE instead of
                       drawing a set (--settings and --seed then play no part)
  --dump-sources FILE  write the set that was rendered to FILE, in the form
                       --sources reads
  --help               show this text

Sizes: each side 1..16384, and at most 67108864 pixels for --size.

Sources file: plain text. Blank lines and lines starting with # are ignored.
Every other line is one source, in order, with six fields separated by white
space:
  falloff x y red green blue
falloff is a finite number, zero or negative, in C floating-point syntax
(decimal or hexadecimal, as strtod reads it); x and y are signed 32-bit
integers; red, green and blue are integers 0..255. At most 50 sources. A
dumped file reads back to exactly the same set.

Exit status: 0 when the picture was written, 2 on bad input (an unknown
option, a bad size, a missing or malformed file, a field out of range, more
than 50 sources, an unwritable output) with one error line on stderr; no
output file is then written or changed.
)";

// Bad input: the text is the error line, without the program's name.
class TInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

// An empty path means that the option was not given; ParseArguments keeps this true by refusing
// empty values. Seed and Window are optional instead: 0 is a legal seed, and a missing window
// falls back to the final Size, in whichever order the options came.
struct TOptions {
  bool Help = false;
  std::string Out;
  TSize Size{DesignedWidth, DesignedHeight};
  std::optional<TSize> Window;
  std::string SettingsPath;
  std::optional<uint64_t> Seed;
  std::string SourcesPath;
  std::string DumpPath;
};

// True only when the whole text is a number in range. The digit test is needed because from_chars
// would accept a minus sign. A number too big for int32_t gives an error status, and "12a" fails
// because reading stops before the end. On false, side may already have been changed, so callers
// must not use it.
bool ParseSide(std::string_view text, int32_t &side) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), side);
  return status == std::errc() && end == text.data() + text.size() && side >= 1 && side <= MaxSide;
}

TSize ParseSize(const std::string &option, const std::string &text) {
  const size_t cross = text.find_first_of("xX");
  TSize size;
  // The test for a missing cross has to come first, since both substr calls rely on its position.
  // "308x269" splits at index 3 into 308 and 269; "10x20x30" is refused because its second part,
  // "20x30", is not a number to its end.
  if (cross == std::string::npos || !ParseSide(std::string_view(text).substr(0, cross), size.Width) ||
      !ParseSide(std::string_view(text).substr(cross + 1), size.Height))
    throw TInputError(option + ": bad size \"" + text + "\" (expected WxH, each side 1.." +
                      std::to_string(MaxSide) + ")");
  return size;
}

uint64_t ParseSeed(const std::string &text) {
  uint64_t seed = 0;
  // For an unsigned type from_chars takes no sign, so "-1" is an error, and a number above the
  // 64-bit range gives an error status instead of wrapping round.
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), seed);
  if (text.empty() || status != std::errc() || end != text.data() + text.size())
    throw TInputError("--seed: bad seed \"" + text + "\" (expected an integer 0..18446744073709551615)");
  return seed;
}

// The options that take a value, and where each value goes.
struct TValuedOption {
  const char *Name;
  void (*Store)(TOptions &options, const std::string &name, const std::string &value);
};

// The lambdas capture nothing, so they convert to the plain function pointer in Store. The size
// options pass their name on, so that ParseSize can say which of the two was bad.
const TValuedOption ValuedOptions[] = {
    {"--out", [](TOptions &o, const std::string &, const std::string &v) { o.Out = v; }},
    {"--size", [](TOptions &o, const std::string &n, const std::string &v) { o.Size = ParseSize(n, v); }},
    {"--window", [](TOptions &o, const std::string &n, const std::string &v) { o.Window = ParseSize(n, v); }},
    {"--settings", [](TOptions &o, const std::string &, const std::string &v) { o.SettingsPath = v; }},
    {"--seed", [](TOptions &o, const std::string &, const std::string &v) { o.Seed = ParseSeed(v); }},
    {"--sources", [](TOptions &o, const std::string &, const std::string &v) { o.SourcesPath = v; }},
    {"--dump-sources", [](TOptions &o, const std::string &, const std::string &v) { o.DumpPath = v; }},
};

// Options come as "--name value" or "--name=value", each at most once.
TOptions ParseArguments(int argc, char **argv) {
  TOptions options;
  std::set<std::string> seen;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::optional<std::string> value;
    const size_t equals = name.find('=');
    // Only the first equals sign separates: "--out=a=b.bmp" gives the name "--out" and the value
    // "a=b.bmp".
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    // Parsing goes on after --help, so a bad option beside it is still an error. "--help=x"
    // carries a value and ends up as an unknown option.
    if (name == "--help" && !value) {
      options.Help = true;
      continue;
    }
    const TValuedOption *option = nullptr;
    for (const TValuedOption &candidate : ValuedOptions)
      if (name == candidate.Name) option = &candidate;
    if (option == nullptr) throw TInputError("unknown option \"" + std::string(argv[i]) + "\" (see --help)");
    if (!seen.insert(name).second) throw TInputError(name + " given more than once");
    // The next argument is taken as the value even if it starts with "--"; advancing i keeps the
    // loop from reading it again as an option.
    if (!value) {
      if (i + 1 >= argc) throw TInputError(name + " needs a value (see --help)");
      value = argv[++i];
    }
    if (value->empty()) throw TInputError(name + ": empty value");
    option->Store(options, name, *value);
  }
  // Help needs no --out, so it leaves before the checks on the options as a whole.
  if (options.Help) return options;
  if (options.Out.empty()) throw TInputError("--out PATH is required (see --help)");
  if (int64_t{options.Size.Width} * options.Size.Height > MaxPictureArea)
    throw TInputError("--size: the picture is larger than " + std::to_string(MaxPictureArea) + " pixels");
  if (options.Out == options.DumpPath) throw TInputError("--out and --dump-sources name the same file");
  return options;
}

TSettings LoadSettings(const std::string &path) {
  TSettings settings;
  if (path.empty()) return settings;
  // The input errors thrown inside the switch pass both handlers untouched, because TInputError is
  // a sibling of std::system_error, not derived from it.
  try {
    switch (ReadSettings(path, settings)) {
      case SettingsAbsent:
        throw TInputError(path + ": settings file not found");
      case SettingsUnopenable:
        throw TInputError(path + ": cannot open the settings file");
      case SettingsRead:
        break;
    }
  } catch (const TSettingsInputError &) {
    throw TInputError(path + ": invalid numeric input in the settings file (error 106)");
  } catch (const std::system_error &e) {
    throw TInputError(path + ": cannot read the settings file: " + e.code().message());
  }
  return settings;
}

TLightSourceSet ChooseSources(const TOptions &options) {
  // A sources file ends the choice here, so a settings file named beside it is not even opened.
  if (!options.SourcesPath.empty()) {
    const TSourcesParse parsed = ReadSourcesFile(options.SourcesPath);
    if (!parsed.Ok) {
      const std::string where =
          options.SourcesPath + (parsed.Line > 0 ? ":" + std::to_string(parsed.Line) : std::string());
      throw TInputError(where + ": " + parsed.Error);
    }
    return parsed.Set;
  }
  const TSettings settings = LoadSettings(options.SettingsPath);
  TRandom random;
  // Tests whether a seed was given, not its value, so --seed 0 seeds too.
  if (options.Seed) random.Seed(*options.Seed);
  // The window size affects only how the sources are drawn; Run sizes the bitmap from Size.
  const TSize window = options.Window.value_or(options.Size);
  TLightSourceSet set;
  GenerateSources(settings, window.Width, window.Height, random, set);
  return set;
}

// The sources file, staged beside its destination and moved into place only
// once the picture is written.
std::optional<TStagedFile> StageSources(const std::string &path, const std::string &text) {
  if (path.empty()) return std::nullopt;
  try {
    TStagedFile staged(path);
    staged.Write(text);
    return staged;
  } catch (const TFileError &e) {
    throw TInputError(path + ": " +
                      (e.Operation() == TFileOperation::Create ? "cannot create" : "cannot write") +
                      " the sources file: " + FileErrorText(e.Error()));
  }
}

void CommitSources(TStagedFile &staged) {
  try {
    staged.Commit();
  } catch (const TFileError &e) {
    throw TInputError(staged.Destination() + ": cannot write the sources file: " + FileErrorText(e.Error()));
  }
}

// Arguments, sources and the staged dump are settled before rendering, so errors in them surface
// before the picture file is touched.
int Run(int argc, char **argv) {
  const TOptions options = ParseArguments(argc, argv);
  if (options.Help) {
    std::cout << HelpText;
    return 0;
  }
  const TLightSourceSet set = ChooseSources(options);

  // With no dump path this stays empty and the commit below is skipped.
  std::optional<TStagedFile> dump = StageSources(options.DumpPath, FormatSources(set));

  TFrameBitmap bitmap;
  bitmap.SetWidth(options.Size.Width);
  bitmap.SetHeight(options.Size.Height);
  RenderFrame(set, bitmap);
  // Only a bitmap error counts as bad input here; other exceptions reach main and give
  // ExitFailure.
  try {
    bitmap.SaveToFile(options.Out);
  } catch (const TBitmapError &e) {
    throw TInputError(options.Out + ": cannot write the picture: " + e.what());
  }
  if (dump) CommitSources(*dump);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // TInputError is itself a std::exception, so its handler must come first, or bad input would
  // exit with 1 instead of 2.
  try {
    return Run(argc, argv);
  } catch (const TInputError &e) {
    std::cerr << ProgramName << ": " << e.what() << "\n";
    return ExitBadInput;
  } catch (const std::exception &e) {
    std::cerr << ProgramName << ": " << e.what() << "\n";
    return ExitFailure;
  }
}
