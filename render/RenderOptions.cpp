// chromulet-render's options and help text.

#include "render/RenderOptions.h"

#include <charconv>
#include <cmath>
#include <set>
#include <string_view>
#include <system_error>

#include "synthesis/DesignedSize.h"

// The help text names the default size, DesignedWidth x DesignedHeight.
static_assert(DesignedWidth == 308 && DesignedHeight == 269);

const char HelpText[] = R"(Usage: chromulet-render --out PATH [options]

Makes Chromulet pictures, frames of coloured light sources, without a window:
one picture, or a batch of many, as PNG or as BMP files.

Options:
  --out PATH           the picture to write (required); an existing file is
                       replaced only by a complete new one. A name ending in
                       .png gives a PNG file, .bmp a BMP file (24 bits per
                       pixel, exactly as the program's save command writes)
  --format png|bmp     the file format, whatever the name ends in
  --size WxH           the picture's size in pixels (default 308x269; with
                       --sources of a PNG, that picture's size; see Scaling)
  --window WxH         the window's outer size over which the sources are
                       drawn (default: the same as --size)
  --settings FILE      take MinSources, MaxSources and SoftnessRange from a
                       settings file in the format of "Chromulet.dat"
                       (default: the program's defaults, 15 20 2)
  --seed N             seed the random generator (0..18446744073709551615);
                       the same seed and options give the same picture
                       (default: a seed from the clock, printed on stdout as
                       "seed N" before anything is drawn)
  --count N            make a batch of N pictures (1..100000), each a fresh
                       draw, on all processor cores
  --first K            the number of the batch's first picture (0..1000000000,
                       default 1)
  --sources FILE       render exactly the light sources in FILE instead of
                       drawing a set (--settings and --seed then play no
                       part). FILE is a sources file or a PNG picture written
                       by chromulet-render, which carries its sources
  --scale F            with --sources: render the same composition F times
                       larger (F a finite number above 0)
  --dump-sources FILE  write the set that was rendered to FILE, in the form
                       --sources reads
  --quiet              no progress line
  --version            show the program's version
  --help               show this text

Sizes: each side 1..16384, and at most 67108864 pixels.

Batches: with --count or --first, --out and --dump-sources are patterns that
hold one number field: %d, or with a width %5d (padded with spaces) or %05d
(padded with zeros), at most 9 wide; %% stands for a percent sign and nothing
else in the name is special. With --count 1 the field may be left out. The
pictures are numbered K, K+1, ... from --first K. Without --count and
--first, the names are taken as they are. --sources takes no --count above 1.

Seeds: picture number i is drawn with seed S+i-1 (modulo 2^64), where S is
--seed or the printed seed, so picture i of a batch is the picture of a
single run with --seed S+i-1 and the same --size, --window and --settings
(picture 1 has seed S). Every PNG carries its light sources, and the seed
where there was one, in text chunks ("Chromulet sources", "Chromulet seed").

Scaling: --scale F multiplies every source's x and y by F, rounded to the
nearest integer (halves away from zero), and divides every fall-off by F*F.
The default size is then F times the composition's size, rounded the same
way: the PNG's own size for a PNG, 308x269 for a sources file. A scaled
position outside the signed 32-bit range or a size beyond the limits is an
error.

Progress: when stderr is a terminal and the work takes longer than about a
second, a progress line shows the pictures done, the time elapsed and the
time left. --quiet leaves it out.

Sources file: plain text. Blank lines and lines starting with # are ignored.
Every other line is one source, in order, with six fields separated by white
space:
  falloff x y red green blue
falloff is a finite number, zero or negative, in C floating-point syntax
(decimal or hexadecimal, as strtod reads it); x and y are signed 32-bit
integers; red, green and blue are integers 0..255. At most 50 sources. A
dumped file reads back to exactly the same set.

Exit status: 0 when every picture was written; 2 on bad input (an unknown
option, a bad size, count or pattern, a missing or malformed file, a field
out of range, more than 50 sources, an unwritable output) or a failure while
writing, with one error line on stderr; 130 when interrupted (Ctrl+C, or 143
for SIGTERM, 129 for SIGHUP). Bad input is found before anything is written.
A batch that stops part way keeps only complete pictures and names the
numbers it wrote; no file is ever left half-written.
)";

namespace {

bool ParseSide(std::string_view text, int32_t &side) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), side);
  return status == std::errc() && end == text.data() + text.size() && side >= 1 && side <= MaxSide;
}

TSize ParseSize(const std::string &option, const std::string &text) {
  const size_t cross = text.find_first_of("xX");
  TSize size;
  if (cross == std::string::npos || !ParseSide(std::string_view(text).substr(0, cross), size.Width) ||
      !ParseSide(std::string_view(text).substr(cross + 1), size.Height))
    throw TInputError(option + ": bad size \"" + text + "\" (expected WxH, each side 1.." +
                      std::to_string(MaxSide) + ")");
  return size;
}

// An unsigned decimal integer within low..high, digits only.
bool ParseUnsigned(const std::string &text, uint64_t low, uint64_t high, uint64_t &value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

uint64_t ParseSeed(const std::string &text) {
  uint64_t seed = 0;
  if (!ParseUnsigned(text, 0, UINT64_MAX, seed))
    throw TInputError("--seed: bad seed \"" + text + "\" (expected an integer 0..18446744073709551615)");
  return seed;
}

uint32_t ParseCount(const std::string &text) {
  uint64_t count = 0;
  if (!ParseUnsigned(text, 1, MaxCount, count))
    throw TInputError("--count: bad count \"" + text + "\" (expected an integer 1.." +
                      std::to_string(MaxCount) + ")");
  return static_cast<uint32_t>(count);
}

uint32_t ParseFirst(const std::string &text) {
  uint64_t first = 0;
  if (!ParseUnsigned(text, 0, MaxFirst, first))
    throw TInputError("--first: bad number \"" + text + "\" (expected an integer 0.." +
                      std::to_string(MaxFirst) + ")");
  return static_cast<uint32_t>(first);
}

double ParseScale(const std::string &text) {
  double scale = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), scale);
  if (status != std::errc() || end != text.data() + text.size() || !std::isfinite(scale) || !(scale > 0))
    throw TInputError("--scale: bad factor \"" + text + "\" (expected a finite number above 0)");
  return scale;
}

TPictureFormat ParseFormat(const std::string &text) {
  if (text == "png") return TPictureFormat::Png;
  if (text == "bmp") return TPictureFormat::Bmp;
  throw TInputError("--format: unknown format \"" + text + "\" (expected png or bmp)");
}

// The options that take a value, and where each value goes.
struct TValuedOption {
  const char *Name;
  void (*Store)(TOptions &options, const std::string &name, const std::string &value);
};

const TValuedOption ValuedOptions[] = {
    {"--out", [](TOptions &o, const std::string &, const std::string &v) { o.Out = v; }},
    {"--format", [](TOptions &o, const std::string &, const std::string &v) { o.Format = ParseFormat(v); }},
    {"--size", [](TOptions &o, const std::string &n, const std::string &v) { o.Size = ParseSize(n, v); }},
    {"--window", [](TOptions &o, const std::string &n, const std::string &v) { o.Window = ParseSize(n, v); }},
    {"--settings", [](TOptions &o, const std::string &, const std::string &v) { o.SettingsPath = v; }},
    {"--seed", [](TOptions &o, const std::string &, const std::string &v) { o.Seed = ParseSeed(v); }},
    {"--count", [](TOptions &o, const std::string &, const std::string &v) { o.Count = ParseCount(v); }},
    {"--first", [](TOptions &o, const std::string &, const std::string &v) { o.First = ParseFirst(v); }},
    {"--sources", [](TOptions &o, const std::string &, const std::string &v) { o.SourcesPath = v; }},
    {"--scale", [](TOptions &o, const std::string &, const std::string &v) { o.Scale = ParseScale(v); }},
    {"--dump-sources", [](TOptions &o, const std::string &, const std::string &v) { o.DumpPath = v; }},
};

// The options without a value.
struct TFlagOption {
  const char *Name;
  bool TOptions::*Flag;
};

const TFlagOption FlagOptions[] = {
    {"--help", &TOptions::Help},
    {"--version", &TOptions::Version},
    {"--quiet", &TOptions::Quiet},
};

}  // namespace

bool SizeWithinLimits(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= MaxSide && height <= MaxSide &&
         width * height <= MaxPictureArea;
}

// Options come as "--name value" or "--name=value", each at most once.
TOptions ParseArguments(int argc, char **argv) {
  TOptions options;
  std::set<std::string> seen;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::optional<std::string> value;
    const size_t equals = name.find('=');
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    bool flag = false;
    for (const TFlagOption &candidate : FlagOptions) {
      if (name == candidate.Name && !value) {
        options.*candidate.Flag = true;
        flag = true;
      }
    }
    if (flag) continue;
    const TValuedOption *option = nullptr;
    for (const TValuedOption &candidate : ValuedOptions)
      if (name == candidate.Name) option = &candidate;
    if (option == nullptr) throw TInputError("unknown option \"" + std::string(argv[i]) + "\" (see --help)");
    if (!seen.insert(name).second) throw TInputError(name + " given more than once");
    if (!value) {
      if (i + 1 >= argc) throw TInputError(name + " needs a value (see --help)");
      value = argv[++i];
    }
    if (value->empty()) throw TInputError(name + ": empty value");
    option->Store(options, name, *value);
  }
  if (options.Help || options.Version) return options;
  if (options.Out.empty()) throw TInputError("--out PATH is required (see --help)");
  if (options.Size && !SizeWithinLimits(options.Size->Width, options.Size->Height))
    throw TInputError("--size: the picture is larger than " + std::to_string(MaxPictureArea) + " pixels");
  return options;
}
