// chromulet-render run as a program: the pictures it writes, its repeatability,
// and its refusal of bad input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DesignedSize.h"
#include "Renderer.h"
#include "SourcesFile.h"

namespace {

constexpr char ToolPath[] = CHROMULET_RENDER_PATH;
constexpr char ErrorPrefix[] = "chromulet-render: ";
constexpr char KeptContent[] = "an older file that must stay as it is";
constexpr int BadInputStatus = 2;

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TScratch {
 public:
  TScratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "chromulet-render-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Root = pattern;
  }
  ~TScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
  std::string Path(const std::string &name) const { return Root + "/" + name; }
  std::string Write(const std::string &name, const std::string &content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(Root))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string Root;
};

// Runs the tool with its output streams caught in files of the scratch folder.
TRun RunTool(const TScratch &scratch, const std::vector<std::string> &args) {
  const std::string outPath = scratch.Path("stdout.log"), errPath = scratch.Path("stderr.log");
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    std::vector<char *> argv{const_cast<char *>(ToolPath)};
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(ToolPath, argv.data());
    _exit(127);
  }
  TRun run;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return run;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadFile(outPath);
  run.Err = ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

struct TRgb {
  int Red, Green, Blue;
  bool operator==(const TRgb &) const = default;
};

std::ostream &operator<<(std::ostream &os, const TRgb &c) {
  return os << "(" << c.Red << ", " << c.Green << ", " << c.Blue << ")";
}

TRgb PixelOf(const QImage &image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return {qRed(c), qGreen(c), qBlue(c)};
}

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
  ASSERT_EQ(image.width(), 40);
  ASSERT_EQ(image.height(), 30);
  EXPECT_EQ(PixelOf(image, 10, 20), (TRgb{200, 0, 100}));
  for (const auto &[x, y] : std::vector<std::pair<int, int>>{{20, 20}, {0, 20}, {10, 10}})
    EXPECT_EQ(PixelOf(image, x, y), (TRgb{74, 0, 37})) << x << "," << y;  // 73.58 and 36.79
  EXPECT_EQ(PixelOf(image, 0, 0), (TRgb{1, 0, 1}));                       // 1.35 and 0.67
  EXPECT_EQ(PixelOf(image, 39, 0), (TRgb{0, 0, 0}));
}

TEST(RenderTool, FlatSourceFillsThePictureAndOverlapsSaturate) {
  TScratch scratch;
  const std::string sources = scratch.Write("flat.txt", "-0 5 5 7 8 9\n-0x0p+0 -100 900 250 1 0\n");
  const std::string out = scratch.Path("flat.bmp");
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
    const std::string out = scratch.Path("seed" + std::to_string(pictures.size()) + ".bmp");
    const TRun run = RunTool(scratch, {"--seed", seed, "--size", "64x48", "--out", out});
    ASSERT_EQ(run.Status, 0) << run.Err;
    pictures.push_back(ReadFile(out));
  }
  EXPECT_FALSE(pictures[0].empty());
  EXPECT_EQ(pictures[0], pictures[1]);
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
  run = RunTool(scratch, {"--sources", dump1, "--out=" + second, "--dump-sources=" + dump2});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadFile(first), ReadFile(second));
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
  const TRun run = RunTool(scratch, {"--settings", settings, "--seed", "1", "--window", "100x50", "--size",
                                     "20x10", "--out", scratch.Path("p.bmp"), "--dump-sources", dump});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TSourcesParse parsed = ReadSourcesFile(dump);
  ASSERT_TRUE(parsed.Ok) << parsed.Error;
  ASSERT_EQ(parsed.Set.SourceCount, 3);
  const long double diagonalSquared = 100 * 100 + 50 * 50;
  long double power = 1;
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
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{});
}

struct TBadInput {
  const char *Name;
  std::vector<std::string> Args;  // "OUT", "DUMP" and "DIR" stand for paths in the scratch folder
  const char *Message;            // a part of the error line
  bool OutMayExist = true;        // false where the output path cannot hold a file
};

const std::string GoodSources = "-0.5 1 1 1 1 1\n";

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
};

void PrintTo(const TBadInput &c, std::ostream *os) { *os << c.Name; }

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
  std::filesystem::create_directory(scratch.Path("folder.bmp"));
  // No process ever writes into the pipe: a reader that opened it would wait forever.
  ASSERT_EQ(::mkfifo(scratch.Path("pipe.txt").c_str(), 0600), 0);

  std::vector<std::string> args;
  for (std::string arg : c.Args) {
    if (arg == "OUT") arg = scratch.Path("out.bmp");
    if (arg.rfind("DIR", 0) == 0) arg = scratch.Path("") + arg.substr(std::min<size_t>(arg.size(), 4));
    args.push_back(arg);
  }

  for (const bool outExists : {false, true}) {
    if (outExists && !c.OutMayExist) continue;
    SCOPED_TRACE(outExists ? "output exists" : "no output yet");
    if (outExists) scratch.Write("out.bmp", KeptContent);
    const std::vector<std::string> before = scratch.Entries();
    const TRun run = RunTool(scratch, args);
    EXPECT_EQ(run.Status, BadInputStatus);
    EXPECT_EQ(run.Err.rfind(ErrorPrefix, 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Err.back(), '\n');
    EXPECT_EQ(scratch.Entries(), before);
    if (outExists) {
      EXPECT_EQ(ReadFile(scratch.Path("out.bmp")), KeptContent);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderToolBadInput, ::testing::ValuesIn(BadInputs), [](const auto &testInfo) {
  std::string name = "Case" + std::to_string(testInfo.index) + "_";
  for (const char *p = testInfo.param.Name; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

}  // namespace
