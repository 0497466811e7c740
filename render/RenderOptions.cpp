// chromulet-render's options and help text.

#include "render/RenderOptions.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include "cli/CommandLine.h"
#include "synthesis/DesignedSize.h"

// The help text names the default size, DesignedWidth x DesignedHeight.
static_assert(DesignedWidth == 308 && DesignedHeight == 269);

// Holds the help text and turns the argument list into a TRenderOptions. ParseRenderOptions gives
// ParseCommandLine a table that ties each option to a field and, where the text needs converting,
// to a parser such as ParseScale or ParseCount. The parsers receive the option's name with its
// text, so that a TUsageError can say which option was wrong. Checks on one option alone are made
// here; those that need several options or a file's contents are left to the caller. The limits
// and defaults quoted in the text are typed by hand, so a change to a constant has to be made here
// too.
const char RenderHelpText[] = R"(Usage: chromulet-render --out PATH [options]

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

// Accepts the text only when all of it is one number. The parse does not depend on the locale and
// takes no leading space or plus sign, so "+2" is refused, as is an empty text.
double ParseScale(const std::string &name, const std::string &text) {
  double scale = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), scale);
  // Each test catches something the others let through: "1e999" sets the status to out of range,
  // "2x" and "0x10" stop before the end of the text, "inf" parses but is not finite, and "0" or
  // "-1" is not above 0.
  if (status != std::errc() || end != text.data() + text.size() || !std::isfinite(scale) || !(scale > 0))
    throw TUsageError(name + ": bad factor \"" + text + "\" (expected a finite number above 0)");
  return scale;
}

// The match is exact and minds case, unlike the test on file name endings: "PNG" is refused here,
// while a name ending in ".PNG" is taken.
TPictureFormat ParseFormat(const std::string &name, const std::string &text) {
  if (text == "png") return TPictureFormat::Png;
  if (text == "bmp") return TPictureFormat::Bmp;
  throw TUsageError(name + ": unknown format \"" + text + "\" (expected png or bmp)");
}

// Zero is refused, so a batch has at least one picture. The help text puts the upper limit at
// 100000, which fits the 32-bit result.
uint32_t ParseCount(const std::string &name, const std::string &text) {
  return static_cast<uint32_t>(ParseInteger(name, text, 1, MaxCount, "count"));
}

// Zero is allowed, so numbering may start at 0. With the limits in the help text, the last number
// of the largest batch is 1000000000 + 100000 - 1 = 1000099999, which still fits in 32 bits, so
// adding an index to First cannot wrap.
uint32_t ParseFirst(const std::string &name, const std::string &text) {
  return static_cast<uint32_t>(ParseInteger(name, text, 0, MaxFirst, "number"));
}

}  // namespace

// Options that were not given keep their initial state, and callers rely on it: an empty optional
// for --size, --seed, --count and the like, an empty string for the paths. An empty path therefore
// counts as no path at all.
TRenderOptions ParseRenderOptions(const std::vector<std::string> &args) {
  TRenderOptions o;
  ParseCommandLine(args, {
                             FlagOption("--help", o.Help),
                             FlagOption("--version", o.Version),
                             FlagOption("--quiet", o.Quiet),
                             ValueOption("--out", o.Out),
                             ValueOption("--format", o.Format, ParseFormat),
                             ValueOption("--size", o.Size, ParseSize),
                             ValueOption("--window", o.Window, ParseSize),
                             ValueOption("--settings", o.SettingsPath),
                             ValueOption("--seed", o.Seed, ParseSeed),
                             ValueOption("--count", o.Count, ParseCount),
                             ValueOption("--first", o.First, ParseFirst),
                             ValueOption("--sources", o.SourcesPath),
                             ValueOption("--scale", o.Scale, ParseScale),
                             ValueOption("--dump-sources", o.DumpPath),
                         });
  // Has to come before the test for --out, or "--help" alone would end in an error instead of the
  // help text.
  if (o.Help || o.Version) return o;
  if (o.Out.empty()) throw TUsageError("--out PATH is required (see --help)");
  // Two sides that are each allowed can still make too large an area: by the limits in the help
  // text, 8192x8192 is exactly 67108864 pixels and passes, while 16384x16384 is four times that.
  // --window needs no such test here, as the pixel buffers are made from the picture's size.
  if (o.Size && !SizeWithinLimits(o.Size->Width, o.Size->Height))
    throw TUsageError("--size: the picture is larger than " + std::to_string(MaxPictureArea) + " pixels");
  return o;
}
