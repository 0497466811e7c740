// chromulet-render run as a program: the pictures it writes, its repeatability,
// and its refusal of bad input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/PngFiles.h"
#include "synthesis/DesignedSize.h"
#include "synthesis/Renderer.h"
#include "synthesis/SourcesFile.h"
#include "tests/render/RenderToolRun.h"

namespace {

using namespace render_tool_test;

// The tests here run the tool as a separate process inside a scratch folder, then judge it by exit
// status, standard error and the files it leaves. The first tests cover accepted command lines:
// they compare pixels with values worked out by hand or with the reference renderer, and read
// dumped source lists back through the sources parser. Refusals are driven by a table instead.
// Each row holds arguments with placeholders, and one parameterized test creates the input files,
// swaps the placeholders for real paths and runs the row against them.
constexpr char ErrorPrefix[] = "chromulet-render: ";
constexpr char KeptContent[] = "an older file that must stay as it is";
constexpr int BadInputStatus = 2;

struct TRgb {
  int Red, Green, Blue;
  // Equality lets EXPECT_EQ compare whole colours, and the stream operator below makes a failure
  // print the three channels.
  bool operator==(const TRgb &) const = default;
};

std::ostream &operator<<(std::ostream &os, const TRgb &c) {
  return os << "(" << c.Red << ", " << c.Green << ", " << c.Blue << ")";
}

// Alpha is dropped, so a comparison depends on the three colour channels alone.
TRgb PixelOf(const QImage &image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return {qRed(c), qGreen(c), qBlue(c)};
}

// Reads the 16-bit little-endian bit count of a BMP header straight from the bytes, because a
// loaded QImage may use another depth than the file. Bytes 18 00 in hex give 24. A file shorter
// than 30 bytes or without the "BM" mark gives 0, which no expected depth matches. The casts to
// unsigned char keep a byte of 0x80 or more from turning negative before the two are combined.
int BitsPerPixelInFile(const std::string &path) {
  const std::string bytes = ReadFile(path);
  constexpr size_t BitCountOffset = 28;
  if (bytes.size() < BitCountOffset + 2 || bytes.compare(0, 2, "BM") != 0) return 0;
  return static_cast<unsigned char>(bytes[BitCountOffset]) |
         static_cast<unsigned char>(bytes[BitCountOffset + 1]) << 8;
}

TEST(RenderTool, SingleSourceGivesItsColourAndHandKnownTails) {
  TScratch scratch;
  // Fall-off -0.01: at squared distance 100 the weight is exp(-1) = 0.3679,
  // at 500 it is exp(-5) = 0.0067.
  const std::string sources = scratch.Write("one.txt", "# one source\n-0.01 10 20 200 0 100\n");
  const std::string out = scratch.Path("one.bmp");
  const TRun run = RunTool(scratch, {"--sources", sources, "--size", "40x30", "--out", out});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(BitsPerPixelInFile(out), 24);
  const QImage image(QString::fromStdString(out));
  // An image that fails to load has width 0, so this check also stops the test before any pixel is
  // read from it.
  ASSERT_EQ(image.width(), 40);
  ASSERT_EQ(image.height(), 30);
  // The pixel at the source itself has distance 0 and weight exp(0) = 1, so it shows the full
  // colour.
  EXPECT_EQ(PixelOf(image, 10, 20), (TRgb{200, 0, 100}));
  // The points lie 10 pixels to the right, to the left and above the source, all at squared
  // distance 100. Swapped axes or an upside-down picture would move at least one of them to
  // another distance.
  for (const auto &[x, y] : std::vector<std::pair<int, int>>{{20, 20}, {0, 20}, {10, 10}})
    EXPECT_EQ(PixelOf(image, x, y), (TRgb{74, 0, 37})) << x << "," << y;  // 73.58 and 36.79
  // Squared distance is 10*10 + 20*20 = 500. Blue at 0.67 must become 1, which tells rounding to
  // nearest from cutting off the fraction.
  EXPECT_EQ(PixelOf(image, 0, 0), (TRgb{1, 0, 1}));                       // 1.35 and 0.67
  // Squared distance is 29*29 + 20*20 = 1241, so the weight exp(-12.41) is about 0.000004 and even
  // red 200 rounds to 0.
  EXPECT_EQ(PixelOf(image, 39, 0), (TRgb{0, 0, 0}));
}

TEST(RenderTool, FlatSourceFillsThePictureAndOverlapsSaturate) {
  TScratch scratch;
  // With a fall-off of zero the weight is 1 at any distance, so even the source at (-100, 900),
  // far outside the picture, counts in full. Red is 7 + 250 = 257, held at 255 rather than
  // wrapping to 1; green is 8 + 1 and blue 9 + 0. The two spellings also cover a negative zero in
  // decimal and in hexadecimal notation.
  const std::string sources = scratch.Write("flat.txt", "-0 5 5 7 8 9\n-0x0p+0 -100 900 250 1 0\n");
  const std::string out = scratch.Path("flat.bmp");
  // A width of 13 makes 39 bytes of pixels per row, which BMP pads to 40, so a writer or reader
  // that forgot the padding would skew the rows.
  const TRun run = RunTool(scratch, {"--sources", sources, "--size", "13x7", "--out", out});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const QImage image(QString::fromStdString(out));
  ASSERT_EQ(image.size(), QSize(13, 7));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) ASSERT_EQ(PixelOf(image, x, y), (TRgb{255, 9, 9})) << x << "," << y;
}

TEST(RenderTool, SameSeedSamePicture) {
  TScratch scratch;
  std::vector<std::string> pictures;
  for (const char *seed : {"42", "42", "43"}) {
    // The file number comes from the pictures gathered so far, so the two runs with seed 42 write
    // seed0.bmp and seed1.bmp and neither can pass by reading the other's file.
    const std::string out = scratch.Path("seed" + std::to_string(pictures.size()) + ".bmp");
    const TRun run = RunTool(scratch, {"--seed", seed, "--size", "64x48", "--out", out});
    ASSERT_EQ(run.Status, 0) << run.Err;
    pictures.push_back(ReadFile(out));
  }
  // Two empty strings would compare equal, so the repeatability check means something only once
  // the first picture has content.
  EXPECT_FALSE(pictures[0].empty());
  EXPECT_EQ(pictures[0], pictures[1]);
  // A different seed must change the picture; without this a tool that ignored the seed would
  // pass.
  EXPECT_NE(pictures[0], pictures[2]);
}

// A drawn set, dumped and rendered again, gives the same picture and the same
// dump; the picture is the reference renderer's, pixel for pixel.
TEST(RenderTool, DumpReloadsToTheSamePicture) {
  TScratch scratch;
  const std::string first = scratch.Path("first.bmp"), second = scratch.Path("second.bmp");
  const std::string dump1 = scratch.Path("dump1.txt"), dump2 = scratch.Path("dump2.txt");
  TRun run = RunTool(scratch, {"--seed", "7", "--out", first, "--dump-sources", dump1});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The second run takes its sources from the first dump, and passes two options as --name=value
  // so that form is covered along with separate words.
  run = RunTool(scratch, {"--sources", dump1, "--out=" + second, "--dump-sources=" + dump2});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadFile(first), ReadFile(second));
  // Equal dumps show that writing and parsing the numbers loses nothing: a value rounded on the
  // way out would tend to drift between the two files.
  EXPECT_EQ(ReadFile(dump1), ReadFile(dump2));

  const TSourcesParse parsed = ReadSourcesFile(dump1);
  ASSERT_TRUE(parsed.Ok) << parsed.Error;
  EXPECT_GE(parsed.Set.SourceCount, 15);
  EXPECT_LE(parsed.Set.SourceCount, 19);
  constexpr int Width = DesignedWidth, Height = DesignedHeight;  // the default size
  std::vector<uint32_t> reference(Width * Height);
  RenderReferencePixels(parsed.Set, Width, Height, reference.data());
  const QImage image(QString::fromStdString(first));
  ASSERT_EQ(image.size(), QSize(Width, Height));
  // Mismatches are counted and checked once, so a broken renderer gives one failure with its
  // extent instead of one per pixel. The mask leaves the top byte out, since QImage reports alpha
  // there and only the colours are to match. The reference is stored row by row, hence y * Width +
  // x.
  int differing = 0;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      differing += (image.pixel(x, y) & 0xFFFFFFu) != (reference[y * Width + x] & 0xFFFFFFu);
  EXPECT_EQ(differing, 0);
}

TEST(RenderTool, SettingsFileAndWindowShapeTheDrawnSet) {
  TScratch scratch;
  // Exactly three sources (3 up to 4 - 1), no sharpness shift.
  const std::string settings = scratch.Write("Chromulet.dat", "3 4 1 7 1 1 1");
  const std::string dump = scratch.Path("dump.txt");
  // The window and the picture size differ on purpose: the window must govern the positions and
  // fall-offs drawn, the size only the dimensions of the file.
  const TRun run = RunTool(scratch, {"--settings", settings, "--seed", "1", "--window", "100x50", "--size",
                                     "20x10", "--out", scratch.Path("p.bmp"), "--dump-sources", dump});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TSourcesParse parsed = ReadSourcesFile(dump);
  ASSERT_TRUE(parsed.Ok) << parsed.Error;
  ASSERT_EQ(parsed.Set.SourceCount, 3);
  // For the 100x50 window this is 10000 + 2500 = 12500, the square of its diagonal.
  const long double diagonalSquared = 100 * 100 + 50 * 50;
  long double power = 1;
  // Sources are numbered from 1. The power of ten grows with the number, so the expected fall-offs
  // are -10/12500 = -0.0008, then -0.008 and -0.08. The comparison is exact, so the division stays
  // in long double and is narrowed to double once, at the end; another order of rounding could
  // differ in the last bit.
  for (int n = 1; n <= 3; ++n) {
    power *= 10;
    EXPECT_EQ(parsed.Set.SourceFalloff[n], static_cast<double>(-power / diagonalSquared)) << n;
    EXPECT_LT(parsed.Set.SourceX[n], 100);
    EXPECT_LT(parsed.Set.SourceY[n], 50);
  }
  EXPECT_EQ(QImage(QString::fromStdString(scratch.Path("p.bmp"))).size(), QSize(20, 10));
}

TEST(RenderTool, HelpDescribesEveryOption) {
  TScratch scratch;
  const TRun run = RunTool(scratch, {"--help"});
  EXPECT_EQ(run.Status, 0);
  for (const char *option :
       {"--out", "--size", "--window", "--settings", "--seed", "--sources", "--dump-sources"})
    EXPECT_NE(run.Out.find(option), std::string::npos) << option;
  // Asking for help must leave the scratch folder empty.
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{});
}

// One row of the refusal table. Message is searched for as a substring, so a row can pin the
// telling part and leave out the scratch path. A row that omits the last member is run twice,
// without and with an older output file.
struct TBadInput {
  const char *Name;
  std::vector<std::string> Args;  // "OUT", "DUMP" and "DIR" stand for paths in the scratch folder
  const char *Message;            // a part of the error line
  bool OutMayExist = true;        // false where the output path cannot hold a file
};

const std::string GoodSources = "-0.5 1 1 1 1 1\n";

// Limits are tested just past their edge where possible: 16385 is one over the longest side, while
// 16384x16384 has permitted sides but 268435456 pixels. Scaling the default 308x269 by 54 gives a
// width of 16632, above 16384, and by 0.001 gives less than one pixel. In the batch of 12, the
// dump pattern p1%d gives p11.png for number 1, which is also the picture numbered 11, so the
// clash appears only when names are compared across the whole batch.
const std::vector<TBadInput> BadInputs = {
    {"unknown option", {"--out", "OUT", "--colour", "red"}, "unknown option \"--colour\""},
    {"no output", {"--size", "10x10"}, "--out PATH is required"},
    {"output without a value", {"--out"}, "--out needs a value", false},
    {"output twice", {"--out", "OUT", "--out", "OUT"}, "--out given more than once"},
    {"zero width", {"--out", "OUT", "--size", "0x10"}, "--size: bad size \"0x10\""},
    {"missing height", {"--out", "OUT", "--size", "10x"}, "bad size"},
    {"side too large", {"--out", "OUT", "--size", "16385x1"}, "each side 1..16384"},
    {"picture too large", {"--out", "OUT", "--size", "16384x16384"}, "larger than 67108864 pixels"},
    {"signed size", {"--out", "OUT", "--size", "+10x10"}, "bad size"},
    {"bad window", {"--out", "OUT", "--window", "100*100"}, "--window: bad size"},
    {"negative seed", {"--out", "OUT", "--seed", "-1"}, "--seed: bad seed \"-1\""},
    {"missing sources file",
     {"--out", "OUT", "--sources", "DIR/none.txt"},
     "none.txt: cannot open the sources file"},
    {"malformed sources line",
     {"--out", "OUT", "--sources", "DIR/bad.txt"},
     "bad.txt:3: red \"300\" is out of range 0..255"},
    {"too many sources", {"--out", "OUT", "--sources", "DIR/many.txt"}, "many.txt:52: more than 50 sources"},
    {"sources from a pipe",
     {"--out", "OUT", "--sources", "DIR/pipe.txt"},
     "pipe.txt: cannot open the sources file: the entry is not a regular file"},
    {"missing settings file",
     {"--out", "OUT", "--settings", "DIR/none.dat"},
     "none.dat: settings file not found"},
    {"invalid settings file",
     {"--out", "OUT", "--settings", "DIR/bad.dat"},
     "bad.dat: invalid numeric input"},
    {"settings folder", {"--out", "OUT", "--settings", "DIR"}, "cannot open the settings file"},
    {"output in a missing folder",
     {"--out", "DIR/none/out.bmp", "--sources", "DIR/good.txt"},
     "cannot write the picture",
     false},
    {"output is a folder",
     {"--out", "DIR/folder.bmp", "--sources", "DIR/good.txt"},
     "cannot write the picture",
     false},
    {"dump in a missing folder",
     {"--out", "OUT", "--sources", "DIR/good.txt", "--dump-sources", "DIR/none/d.txt"},
     "d.txt: cannot create the sources file"},
    {"dump is a folder",
     {"--out", "OUT", "--sources", "DIR/good.txt", "--dump-sources", "DIR/folder.bmp"},
     "folder.bmp: cannot create the sources file: Is a directory"},
    {"dump and output the same", {"--out", "OUT", "--dump-sources", "OUT"}, "name the same file"},
    {"count zero",
     {"--out", "DIR/p%d.png", "--count", "0"},
     "--count: bad count \"0\" (expected an integer 1..100000)"},
    {"count too large", {"--out", "DIR/p%d.png", "--count", "100001"}, "--count: bad count \"100001\""},
    {"count not a number", {"--out", "DIR/p%d.png", "--count", "3x"}, "--count: bad count \"3x\""},
    {"signed count", {"--out", "DIR/p%d.png", "--count", "+3"}, "--count: bad count"},
    {"negative first number", {"--out", "DIR/p%d.png", "--first", "-1"}, "--first: bad number \"-1\""},
    {"first number too large", {"--out", "DIR/p%d.png", "--first", "1000000001"}, "--first: bad number"},
    {"pattern with a string field",
     {"--out", "DIR/p%s.png", "--count", "2"},
     "--out: bad number field \"%s\""},
    {"pattern with a bare percent",
     {"--out", "DIR/100%.png", "--count", "1"},
     "--out: bad number field \"%.\""},
    {"pattern with two fields", {"--out", "DIR/p%d-%d.png", "--count", "2"}, "more than one number field"},
    {"pattern field too wide", {"--out", "DIR/p%010d.png", "--count", "2"}, "number field wider than 9"},
    {"batch without a number field",
     {"--out", "DIR/p.png", "--count", "2"},
     "--out: a batch of 2 pictures needs a number field"},
    {"dump pattern without a number field",
     {"--out", "DIR/p%d.png", "--count", "2", "--dump-sources", "DIR/d.txt"},
     "--dump-sources: a batch of 2 pictures needs a number field"},
    {"bad dump pattern",
     {"--out", "DIR/p%d.png", "--first", "3", "--dump-sources", "DIR/d%q.txt"},
     "--dump-sources: bad number field \"%q\""},
    {"dump names a picture of the batch",
     {"--out", "DIR/p%d.png", "--count", "12", "--dump-sources", "DIR/p1%d.png"},
     "name the same file"},
    {"sources with a batch",
     {"--out", "DIR/p%d.png", "--count", "2", "--sources", "DIR/good.txt"},
     "--sources takes no --count above 1"},
    {"scale without sources", {"--out", "OUT", "--scale", "2"}, "--scale needs --sources"},
    {"scale zero",
     {"--out", "OUT", "--sources", "DIR/good.txt", "--scale", "0"},
     "--scale: bad factor \"0\""},
    {"negative scale", {"--out", "OUT", "--sources", "DIR/good.txt", "--scale", "-2"}, "--scale: bad factor"},
    {"infinite scale",
     {"--out", "OUT", "--sources", "DIR/good.txt", "--scale", "inf"},
     "--scale: bad factor"},
    {"scale not a number",
     {"--out", "OUT", "--sources", "DIR/good.txt", "--scale", "nan"},
     "--scale: bad factor"},
    {"scale with trailing text",
     {"--out", "OUT", "--sources", "DIR/good.txt", "--scale", "2x"},
     "--scale: bad factor"},
    {"scaled position outside 32 bits",
     {"--out", "OUT", "--sources", "DIR/far.txt", "--scale", "2"},
     "source 2 at (1, 1073741824) lies outside the signed 32-bit range once scaled"},
    {"scaled fall-off not finite",
     {"--out", "OUT", "--sources", "DIR/steep.txt", "--scale", "1e-200", "--size", "10x10"},
     "the fall-off of source 1 is not finite once scaled"},
    {"scaled default size too large",
     {"--out", "OUT", "--sources", "DIR/good.txt", "--scale", "54"},
     "--scale: 308x269 scaled lies beyond the limits"},
    {"scaled default size too small",
     {"--out", "OUT", "--sources", "DIR/good.txt", "--scale", "0.001"},
     "--scale: 308x269 scaled lies beyond the limits"},
    {"unknown extension", {"--out", "DIR/p.jpg"}, "--out: cannot tell the format from"},
    {"no extension", {"--out", "DIR/picture"}, "--out: cannot tell the format from"},
    {"unknown format", {"--out", "OUT", "--format", "gif"}, "--format: unknown format \"gif\""},
    {"PNG without light sources",
     {"--out", "OUT", "--sources", "DIR/plain.png"},
     "plain.png: the PNG picture holds no Chromulet light sources"},
    {"damaged PNG", {"--out", "OUT", "--sources", "DIR/junk.png"}, "junk.png: not a readable PNG picture"},
    {"PNG with a malformed recipe",
     {"--out", "OUT", "--sources", "DIR/badrecipe.png"},
     "badrecipe.png (\"Chromulet sources\" line 2): red \"300\" is out of range 0..255"},
    {"version with a value", {"--version=1"}, "--version takes no value"},
    {"quiet with a value", {"--out", "OUT", "--quiet=1"}, "--quiet takes no value"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then show the row's name instead of its raw bytes.
void PrintTo(const TBadInput &c, std::ostream *os) { *os << c.Name; }

// A PNG of another program's: no light sources in it.
std::string PlainPng() {
  // Qt encodes this picture rather than the project's own PNG writer, so the file is a valid PNG
  // with no recipe in it.
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "png");
  return bytes.toStdString();
}

// A PNG whose recipe chunk holds the given text.
std::string RecipePng(const std::string &sources) {
  class TStringSink : public TPictureSink {
   public:
    // Appending keeps the result right however many pieces the writer hands over.
    void Write(std::string_view bytes) override { Bytes.append(bytes); }
    std::string Bytes;
  } sink;
  // One pixel is enough, as the rows using this file are about the recipe text and not the
  // picture.
  const uint32_t pixel = 0;
  WritePng(&pixel, 1, 1, TRecipe{sources, std::nullopt}, sink);
  return sink.Bytes;
}

class RenderToolBadInput : public ::testing::TestWithParam<TBadInput> {};

TEST_P(RenderToolBadInput, OneErrorLineStatusTwoAndNoOutput) {
  const TBadInput &c = GetParam();
  TScratch scratch;
  scratch.Write("good.txt", GoodSources);
  scratch.Write("bad.txt", "# two good lines, then a bad one\n-1 0 0 0 0 0\n-1 0 0 300 0 0\n");
  std::string many = "# fifty-one\n";
  for (int i = 0; i < 51; ++i) many += GoodSources;
  scratch.Write("many.txt", many);
  scratch.Write("bad.dat", "15 20 x 7 1 1 1");
  // The .bmp ending gives a known format, so an output path here is refused for being a folder and
  // not for its extension.
  std::filesystem::create_directory(scratch.Path("folder.bmp"));
  // Doubling 1073741824 gives 2147483648, one more than the largest signed 32-bit value.
  scratch.Write("far.txt", "-1 0 0 1 1 1\n-1 1 1073741824 1 1 1\n");
  // Stretching distances by a factor divides the fall-off by its square. For 1e-200 that would
  // take 1e300 to about 1e700, far beyond a double.
  scratch.Write("steep.txt", "-1e300 0 0 1 1 1\n");
  scratch.Write("plain.png", PlainPng());
  // The eight bytes are the genuine PNG signature, so the file is recognised as PNG and fails only
  // when its content is read.
  scratch.Write("junk.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not a picture at all");
  scratch.Write("badrecipe.png", RecipePng("-1 0 0 0 0 0\n-1 0 0 300 0 0\n"));
  // No process ever writes into the pipe: a reader that opened it would wait forever.
  ASSERT_EQ(::mkfifo(scratch.Path("pipe.txt").c_str(), 0600), 0);

  std::vector<std::string> args;
  // The argument is copied, so the shared table row keeps its placeholders.
  for (std::string arg : c.Args) {
    if (arg == "OUT") arg = scratch.Path("out.bmp");
    // Skipping four characters removes "DIR/", so DIR/none.txt becomes none.txt inside the scratch
    // folder. A bare DIR has only three, and the minimum keeps substr from throwing on a start
    // past the end; the folder itself is then passed.
    if (arg.rfind("DIR", 0) == 0) arg = scratch.Path("") + arg.substr(std::min<size_t>(arg.size(), 4));
    args.push_back(arg);
  }

  // The run without an output file must come first, because the second pass creates out.bmp in the
  // same folder.
  for (const bool outExists : {false, true}) {
    if (outExists && !c.OutMayExist) continue;
    SCOPED_TRACE(outExists ? "output exists" : "no output yet");
    if (outExists) scratch.Write("out.bmp", KeptContent);
    // The listing is taken after the older output is written, so that the file belongs to the
    // expected state.
    const std::vector<std::string> before = scratch.Entries();
    const TRun run = RunTool(scratch, args);
    EXPECT_EQ(run.Status, BadInputStatus);
    EXPECT_EQ(run.Err.rfind(ErrorPrefix, 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    // One newline in total, together with the check that it is the last character, means exactly
    // one complete line.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Err.back(), '\n');
    // A refused run may leave no new entry behind, such as a half-written picture or a dump made
    // before the error was found.
    EXPECT_EQ(scratch.Entries(), before);
    if (outExists) {
      // The listing alone may not reveal an overwritten file, so the older content is compared as
      // well.
      EXPECT_EQ(ReadFile(scratch.Path("out.bmp")), KeptContent);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderToolBadInput, ::testing::ValuesIn(BadInputs), [](const auto &testInfo) {
  // GoogleTest accepts only letters, digits and underscores in these names and needs them unique.
  // The index provides uniqueness, and other characters become underscores: the second row turns
  // into Case1_no_output. Inserting a row renumbers those after it, which matters to filters that
  // use full names.
  std::string name = "Case" + std::to_string(testInfo.index) + "_";
  for (const char *p = testInfo.param.Name; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

}  // namespace
