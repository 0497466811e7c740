// chromulet-render's batches, PNG pictures, scaling and stopping: the files a
// run leaves, their pixels, their recipes, and what it says.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pictures/PngFiles.h"
#include "synthesis/Renderer.h"
#include "synthesis/SourcesFile.h"
#include "tests/render/RenderToolRun.h"

namespace {

using namespace render_tool_test;

// Runs the render tool as a separate process in a scratch folder and judges it by its exit status,
// its messages and the files it leaves. Expected pixels come from the reference renderer, fed with
// the recipe stored in a PNG or with source lines worked out by hand. Small matchers and a
// number-list parser turn the tool's messages into data, from which the failure and stop tests
// work out exactly which files must exist. Long batches run under fork or on a pseudo-terminal and
// are ended by a signal.
constexpr char Version[] = CHROMULET_VERSION;
// An upper bound for the polling loops, which leave as soon as their condition holds; only a stuck
// or very slow run takes this long.
constexpr auto StartTimeout = std::chrono::seconds(120);

// A file that cannot be read gives a null image of size 0x0, which the callers' size checks catch.
QImage LoadImage(const std::string &path) { return QImage(QString::fromStdString(path)); }

// The pixels as 0x00RRGGBB, row by row.
std::vector<uint32_t> PixelsOf(const QImage &image) {
  // QImage reports opaque pixels with 0xFF in the top byte. Masking it lets them compare equal to
  // the reference buffer, which is used unmasked.
  std::vector<uint32_t> pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
  return pixels;
}

// Chars above 127 may be negative; the conversion wraps them to the byte meant, such as -119 to
// 0x89.
std::vector<uint8_t> Bytes(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// EXPECT is used because ASSERT returns without a value and so does not compile here. After a
// failed parse the test goes on with whatever set the parser returned.
TLightSourceSet ParsedSet(const std::string &text) {
  const TSourcesParse parsed = ParseSources(text);
  EXPECT_TRUE(parsed.Ok) << parsed.Error;
  return parsed.Set;
}

std::vector<uint32_t> Reference(const TLightSourceSet &set, int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  RenderReferencePixels(set, width, height, pixels.data());
  return pixels;
}

// Unlike std::isdigit, this is defined for negative chars, which tool output may contain, and it
// ignores the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether text, from `at` on, starts with `shape`: in the shape '#' is one
// digit, '+' one or more digits, and every other character itself. The end
// of the match goes to `end`.
bool MatchesAt(std::string_view text, size_t at, std::string_view shape, size_t &end) {
  // '+' takes every digit it can and never gives one back, so a shape such as "+#" cannot match.
  // For "+:##" on "12:05", '+' takes 12, the colon matches itself and the two '#' take 0 and 5.
  // The end is stored only on success.
  for (const char s : shape) {
    if (s == '#' || s == '+') {
      if (at >= text.size() || !IsDigit(text[at])) return false;
      ++at;
      while (s == '+' && at < text.size() && IsDigit(text[at])) ++at;
    } else {
      if (at >= text.size() || text[at] != s) return false;
      ++at;
    }
  }
  end = at;
  return true;
}

// The match must use up the text: "seed 17\n" fits "seed +\n", but a second line after it would
// not.
bool Matches(std::string_view text, std::string_view shape) {
  size_t end = 0;
  return MatchesAt(text, 0, shape, end) && end == text.size();
}

bool Contains(std::string_view text, std::string_view shape) {
  size_t end = 0;
  for (size_t at = 0; at < text.size(); ++at)
    if (MatchesAt(text, at, shape, end)) return true;
  return false;
}

// The numbers in "wrote pictures 1-3, 5 and 9 (5 of 20)", or none for "no
// picture was written".
std::set<uint32_t> WrittenNumbers(const std::string &message) {
  std::set<uint32_t> numbers;
  // This wording covers both "wrote picture 4" and "wrote pictures 1-3", while "no picture was
  // written" does not contain it.
  const size_t start = message.find("wrote picture");
  if (start == std::string::npos) return numbers;
  // The part from '(' on is cut off, or the totals in "(5 of 20)" would count as picture numbers.
  // Without a '(' substr simply runs to the end of the message.
  const std::string list = message.substr(start, message.find('(', start) - start);
  for (size_t at = 0; at < list.size();) {
    if (!IsDigit(list[at])) {
      ++at;
      continue;
    }
    size_t used = 0;
    // stoul reports how many characters it read, which moves the position past the number. In
    // "1-3, 5" it reads 1 and stops at '-', then the range branch reads 3 and moves on to the
    // comma.
    const auto low = static_cast<uint32_t>(std::stoul(list.substr(at), &used));
    at += used;
    // A number without a range stands for itself, so the loop below inserts it once.
    uint32_t high = low;
    if (at + 1 < list.size() && list[at] == '-' && IsDigit(list[at + 1])) {
      high = static_cast<uint32_t>(std::stoul(list.substr(at + 1), &used));
      at += 1 + used;
    }
    for (uint32_t n = low; n <= high; ++n) numbers.insert(n);
  }
  return numbers;
}

TEST(RenderBatch, PicturesAreReproducibleAndEqualSingleRunsAndBmp) {
  TScratch scratch;
  const std::vector<std::string> common = {"--seed", "5", "--count", "3", "--size", "64x36"};
  // With a seed given, a successful run must be silent on both streams.
  auto batch = [&](const std::string &pattern) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--out", scratch.Path(pattern)});
    const TRun run = RunTool(scratch, args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");
  };
  batch("pic-%02d.png");
  batch("again-%02d.png");
  batch("pic-%d.bmp");
  // The whole folder is compared, so a leftover temporary file would fail the test too.
  EXPECT_EQ(scratch.Entries(),
            (std::vector<std::string>{"again-01.png", "again-02.png", "again-03.png", "pic-01.png",
                                      "pic-02.png", "pic-03.png", "pic-1.bmp", "pic-2.bmp", "pic-3.bmp"}));

  std::vector<std::vector<uint32_t>> pictures;
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const std::string png = scratch.Path("pic-0" + std::to_string(i) + ".png");
    // The files must agree byte for byte, not just in their pixels.
    EXPECT_EQ(ReadFile(png), ReadFile(scratch.Path("again-0" + std::to_string(i) + ".png")));
    const QImage image = LoadImage(png);
    ASSERT_EQ(image.size(), QSize(64, 36));
    pictures.push_back(PixelsOf(image));
    EXPECT_EQ(pictures.back(), PixelsOf(LoadImage(scratch.Path("pic-" + std::to_string(i) + ".bmp"))));

    // Picture i is the single run with seed 5 + i - 1, and carries that seed.
    const std::string single = scratch.Path("single.png");
    const TRun run =
        RunTool(scratch, {"--seed", std::to_string(5 + i - 1), "--size", "64x36", "--out", single});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadFile(single), ReadFile(png));
    const TPngRecipe recipe = ReadPngRecipe(Bytes(ReadFile(png)));
    ASSERT_TRUE(recipe.Ok) << recipe.Error;
    EXPECT_EQ(recipe.Recipe.Seed, std::optional<uint64_t>(5 + i - 1));
    // Rendering the embedded sources anew shows that the recipe describes this picture and not
    // another one of the batch.
    EXPECT_EQ(pictures.back(), Reference(ParsedSet(recipe.Recipe.Sources), 64, 36));
  }
  // All three pairs are compared, since two unequal neighbours would still allow the first and
  // third to be the same.
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[1], pictures[2]);
  EXPECT_NE(pictures[0], pictures[2]);
}

TEST(RenderBatch, PrintedSeedAndFirstNumberMakeTheBatchAgain) {
  TScratch scratch;
  // Without --seed the tool picks one and prints it, which is the only way to repeat the batch.
  TRun run = RunTool(scratch, {"--count", "2", "--first", "9", "--size", "40x30", "--out",
                               scratch.Path("c%d.png"), "--dump-sources", scratch.Path("c%d.txt")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  ASSERT_TRUE(Matches(run.Out, "seed +\n")) << run.Out;
  // Five characters, "seed ", are skipped, and stoull stops at the newline.
  const uint64_t seed = std::stoull(run.Out.substr(5));
  // The listing is in text order, so c10 comes before c9.
  EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"c10.png", "c10.txt", "c9.png", "c9.txt"}));
  for (const char *n : {"9", "10"}) {
    const TPngRecipe recipe = ReadPngRecipe(Bytes(ReadFile(scratch.Path(std::string("c") + n + ".png"))));
    ASSERT_TRUE(recipe.Ok) << recipe.Error;
    EXPECT_EQ(recipe.Recipe.Sources, ReadFile(scratch.Path(std::string("c") + n + ".txt")));
  }

  // Starting at 9 does not restart the seeds: picture 9 gets S + 8, just as it would in a batch
  // starting at 1.
  run = RunTool(scratch, {"--seed", std::to_string(seed), "--count", "2", "--first", "9", "--size", "40x30",
                          "--out", scratch.Path("d%d.png")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(ReadFile(scratch.Path("d9.png")), ReadFile(scratch.Path("c9.png")));
  EXPECT_EQ(ReadFile(scratch.Path("d10.png")), ReadFile(scratch.Path("c10.png")));
  // Picture 10 has seed S + 9.
  run = RunTool(scratch,
                {"--seed", std::to_string(seed + 9), "--size", "40x30", "--out", scratch.Path("e.png")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadFile(scratch.Path("e.png")), ReadFile(scratch.Path("c10.png")));
}

// Scaling by hand-known factors: 2 (exact), and 0.5 where positions land on
// halves, which go away from zero.
TEST(RenderBatch, ScaledDumpRendersAsTheScaledSet) {
  struct TCase {
    const char *Scale;
    const char *Expected;  // the dumped set's source lines
    int Width, Height;     // the default size
  };
  // Positions grow with the factor and falloff shrinks with its square. At 2, -0.01 becomes
  // -0.0025 and -21 becomes -42. At 0.5, -0.01 becomes -0.04, -21 goes to -10.5 and then -11, and
  // 5 goes to 2.5 and then 3. The default size of 308x269 is rounded likewise: 134.5 gives 135.
  const std::vector<TCase> cases = {
      {"2", "-0.0025 20 -42 200 0 100\n-1e-04 6 10 0 90 0\n", 616, 538},
      {"0.5", "-0.04 5 -11 200 0 100\n-0.0016 2 3 0 90 0\n", 154, 135},
  };
  TScratch scratch;
  const std::string sources = scratch.Write("f.txt", "-0.01 10 -21 200 0 100\n-0.0004 3 5 0 90 0\n");
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Scale);
    const std::string scaled = scratch.Path("scaled.bmp"), dump = scratch.Path("scaled.txt");
    TRun run =
        RunTool(scratch, {"--sources", sources, "--scale", c.Scale, "--out", scaled, "--dump-sources", dump});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string dumped = ReadFile(dump);
    // The dump's first line is dropped, so only the source lines are compared.
    EXPECT_EQ(dumped.substr(dumped.find('\n') + 1), c.Expected);
    const QImage image = LoadImage(scaled);
    ASSERT_EQ(image.size(), QSize(c.Width, c.Height));
    // The reference uses the rounded positions, so the tool must render the scaled set and not
    // stretch a finished picture.
    EXPECT_EQ(PixelsOf(image), Reference(ParsedSet(c.Expected), c.Width, c.Height));

    const std::string again = scratch.Path("again.bmp");
    // The dump is already scaled, so it is rendered without --scale and with its size spelled out.
    run = RunTool(scratch, {"--sources", dump, "--size",
                            std::to_string(c.Width) + "x" + std::to_string(c.Height), "--out", again});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadFile(again), ReadFile(scaled));
  }
  // --size stays the final size.
  const std::string big = scratch.Path("big.png");
  // A factor of 4 divides falloff by 16, so -0.01 becomes -0.000625, while the picture stays
  // 123x45.
  const TRun run = RunTool(scratch, {"--sources", sources, "--scale", "4", "--size", "123x45", "--out", big});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(PixelsOf(LoadImage(big)),
            Reference(ParsedSet("-0.000625 40 -84 200 0 100\n-0.000025 12 20 0 90 0\n"), 123, 45));
}

TEST(RenderBatch, BatchPngGivesItsPictureAgainAtTwiceTheSize) {
  TScratch scratch;
  TRun run =
      RunTool(scratch, {"--seed", "77", "--count", "2", "--size", "48x27", "--out", scratch.Path("w%d.png")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::string png = scratch.Path("w2.png");
  const TPngRecipe recipe = ReadPngRecipe(Bytes(ReadFile(png)));
  ASSERT_TRUE(recipe.Ok) << recipe.Error;
  const TLightSourceSet set = ParsedSet(recipe.Recipe.Sources);

  // No --size is given: the picture takes its dimensions from the PNG, here 48x27, and the scaled
  // run below doubles those to 96x54.
  run = RunTool(scratch, {"--sources", png, "--out", scratch.Path("same.bmp")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(PixelsOf(LoadImage(scratch.Path("same.bmp"))), PixelsOf(LoadImage(png)));

  run = RunTool(scratch, {"--sources", png, "--scale", "2", "--out", scratch.Path("twice.png")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  TLightSourceSet twice = set;
  // Sources are numbered from 1 to SourceCount, so starting at 0 would miss the last one.
  for (int n = 1; n <= twice.SourceCount; ++n) {
    twice.SourceX[n] *= 2;
    twice.SourceY[n] *= 2;
    // Dividing by 4 only changes the binary exponent, so no rounding can upset the exact text
    // comparison below.
    twice.SourceFalloff[n] /= 4;
  }
  const QImage image = LoadImage(scratch.Path("twice.png"));
  ASSERT_EQ(image.size(), QSize(96, 54));
  EXPECT_EQ(PixelsOf(image), Reference(twice, 96, 54));
  const TPngRecipe again = ReadPngRecipe(Bytes(ReadFile(scratch.Path("twice.png"))));
  ASSERT_TRUE(again.Ok) << again.Error;
  EXPECT_EQ(again.Recipe.Sources, FormatSources(twice));
  // The scaled picture carries no seed, as the seed alone would give the unscaled one.
  EXPECT_EQ(again.Recipe.Seed, std::nullopt);
}

TEST(RenderBatch, FormatOptionOverridesTheName) {
  TScratch scratch;
  // The cases cover an option that contradicts the extension, extensions in other letter cases,
  // and a name without any extension. An empty format means that the option is left out.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {{"a.bmp", "png", "\x89PNG"},
                                                                                {"b.png", "bmp", "BM"},
                                                                                {"c.PNG", "", "\x89PNG"},
                                                                                {"d.Bmp", "", "BM"},
                                                                                {"e", "png", "\x89PNG"}};
  for (const auto &[name, format, signature] : cases) {
    SCOPED_TRACE(name);
    std::vector<std::string> args = {"--seed", "1", "--size", "9x7", "--out", scratch.Path(name)};
    if (!format.empty()) args.insert(args.end(), {"--format", format});
    const TRun run = RunTool(scratch, args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The first bytes are checked directly because Qt can recognise a picture by its content, and
    // loading alone would not prove which format was written.
    EXPECT_EQ(ReadFile(scratch.Path(name)).substr(0, signature.size()), signature);
    EXPECT_EQ(LoadImage(scratch.Path(name)).size(), QSize(9, 7));
  }
}

TEST(RenderBatch, VersionAndHelp) {
  TScratch scratch;
  TRun run = RunTool(scratch, {"--version"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, std::string("chromulet-render ") + Version + "\n");
  run = RunTool(scratch, {"--help"});
  EXPECT_EQ(run.Status, 0);
  for (const char *text : {"--count", "--first", "--format", "--scale", "--quiet", "--version", "%05d", "%%",
                           "S+i-1", "halves away from zero", "Chromulet sources"})
    EXPECT_NE(run.Out.find(text), std::string::npos) << text;
}

// Picture 3's name is taken by a folder: the batch stops, keeps only
// complete pictures and names them.
TEST(RenderBatch, FailurePartWayKeepsOnlyCompletePictures) {
  TScratch scratch;
  std::filesystem::create_directory(scratch.Path("p3.png"));
  const TRun run =
      RunTool(scratch, {"--seed", "2", "--count", "6", "--size", "32x24", "--out", scratch.Path("p%d.png")});
  EXPECT_EQ(run.Status, 2);
  // One newline means the failure and the list of finished pictures share a single line.
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  EXPECT_NE(run.Err.find("p3.png: cannot write the picture: Is a directory"), std::string::npos) << run.Err;
  const std::set<uint32_t> written = WrittenNumbers(run.Err);
  EXPECT_EQ(written.count(3), 0u);
  // Pictures are made side by side: on a machine of many cores the failing
  // one may come before any other is done.
  const std::string told = written.empty()
                               ? std::string("no picture was written")
                               : std::string("(").append(std::to_string(written.size())).append(" of 6)");
  EXPECT_NE(run.Err.find(told), std::string::npos) << run.Err;
  // The folder that blocks picture 3 is itself an entry of the listing, so it belongs to the
  // expected names.
  std::vector<std::string> expected = {"p3.png"};
  for (uint32_t n : written) {
    expected.push_back(std::string("p").append(std::to_string(n)).append(".png"));
    EXPECT_EQ(LoadImage(scratch.Path(expected.back())).size(), QSize(32, 24)) << n;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(scratch.Entries(), expected);
}

// A pipe named as the output is written in place, never replaced by a file.
// The reader is open before the program runs, and the picture fits in the
// pipe's buffer.
TEST(RenderBatch, PipeOutputIsWrittenInPlace) {
  TScratch scratch;
  const std::string pipe = scratch.Path("pipe.bmp");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer; O_NONBLOCK returns at once. With this
  // end open, the tool's own open for writing does not have to wait either.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const TRun run = RunTool(scratch, {"--seed", "4", "--size", "30x20", "--out", pipe});
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::string received;
  char buffer[4096];
  // The tool has ended by now, so read hands out the buffered bytes and then returns 0 instead of
  // waiting.
  for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<size_t>(got));
  close(reader);
  struct stat entry{};
  // lstat looks at the entry itself, so a link put in the pipe's place would be noticed.
  ASSERT_EQ(lstat(pipe.c_str(), &entry), 0);
  EXPECT_TRUE(S_ISFIFO(entry.st_mode));
  ASSERT_EQ(RunTool(scratch, {"--seed", "4", "--size", "30x20", "--out", scratch.Path("file.bmp")}).Status,
            0);
  EXPECT_EQ(received, ReadFile(scratch.Path("file.bmp")));
}

// A child process killed on the way out of a test, whatever happened.
class TChild {
 public:
  explicit TChild(pid_t pid) : Pid(pid) {}
  ~TChild() {
    // The check matters because kill with a pid of -1 signals every process the user may signal,
    // and -1 is what Wait leaves behind.
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  // Returns the raw wait status, to be read with WIFEXITED and WEXITSTATUS.
  int Wait() {
    int status = 0;
    waitpid(Pid, &status, 0);
    // Once reaped, the number may be given to another process, so the destructor must not use it
    // again.
    Pid = -1;
    return status;
  }
  pid_t Get() const { return Pid; }

 private:
  pid_t Pid;
};

// The pointers refer to the strings in args, which must outlive the result. execv needs the null
// pointer at the end.
std::vector<const char *> Argv(const std::vector<std::string> &args) {
  std::vector<const char *> argv{ToolPath};
  for (const std::string &arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return argv;
}

// Only names of the finished form count, such as s000042.png; the error log in the same folder
// does not.
size_t CountPictures(const TScratch &scratch) {
  const std::vector<std::string> entries = scratch.Entries();
  return static_cast<size_t>(std::count_if(
      entries.begin(), entries.end(), [](const std::string &name) { return Matches(name, "s######.png"); }));
}

// A long batch stopped by a signal once pictures are being written, and after
// more than a second (so that a terminal would have had a progress line).
TEST(RenderBatch, StopSignalsLeaveOnlyCompletePictures) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TScratch scratch;
    const std::string errPath = scratch.Path("stderr.log");
    // The batch is far too long to finish before the signal arrives.
    const std::vector<std::string> args = {"--seed", "1",       "--count", "100000",
                                           "--size", "200x150", "--out",   scratch.Path("s%06d.png")};
    const pid_t pid = fork();
    if (pid == 0) {
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // _exit leaves the forked copy without running the test process's exit handlers or flushing
      // its buffers. A status of 127 cannot pass for one of the expected ones.
      if (err < 0 || dup2(err, 2) < 0) _exit(127);
      execv(ToolPath, const_cast<char *const *>(Argv(args).data()));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // From here on a failed ASSERT, which returns from the test, still ends the batch.
    TChild child(pid);
    const auto start = std::chrono::steady_clock::now();
    while (CountPictures(scratch) < 2 ||
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, StartTimeout) << "the batch wrote no pictures";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(kill(child.Get(), signal), 0);
    const int status = child.Wait();
    // The tool must catch the signal and exit by itself; dying from it would fail here.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // For example 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    const std::string err = ReadFile(errPath);
    // The log lies in the scratch folder and must go before the listing is compared.
    std::filesystem::remove(errPath);
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(err.rfind("chromulet-render: interrupted; wrote pictures ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::set<uint32_t> written = WrittenNumbers(err);
    // Two pictures were already visible before the signal, so the message must name at least
    // those.
    EXPECT_GE(written.size(), 2u);
    std::vector<std::string> expected;
    for (uint32_t n : written) {
      const std::string digits = std::to_string(n);
      // Pads to six digits as %06d does: 42 becomes s000042.png. The largest number, 100000, has
      // exactly six, so the subtraction cannot wrap.
      const std::string name = std::string("s").append(6 - digits.size(), '0').append(digits).append(".png");
      expected.push_back(name);
      EXPECT_EQ(LoadImage(scratch.Path(name)).size(), QSize(200, 150)) << name;
    }
    // No sorting is needed: the set is ascending, and with padded numbers text order is the same.
    // Equality rules out both unnamed pictures and half-written leftovers.
    EXPECT_EQ(scratch.Entries(), expected);
  }
}

// Everything the program writes to a terminal until `until` appears or, when
// `until` is empty, for `wait`; then the program is interrupted.
std::string RunOnTerminal(const TScratch &scratch, const std::vector<std::string> &args,
                          const std::string &until, std::chrono::milliseconds wait, int &status) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // forkpty connects all three standard streams to the terminal. Sending stdout to a file leaves
    // only the error stream to be read from it.
    const int out = open(scratch.Path("stdout.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0) _exit(127);
    execv(ToolPath, const_cast<char *const *>(Argv(args).data()));
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error("forkpty failed");
  TChild child(pid);
  std::string text;
  const auto start = std::chrono::steady_clock::now();
  // Waits up to timeoutMs for the first output, then takes only what is ready at once, so steady
  // output is gathered in one call.
  auto drain = [&](int timeoutMs) {
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, timeoutMs) > 0) {
      char buffer[4096];
      const ssize_t got = read(master, buffer, sizeof buffer);
      // Once the program has closed its side, read may report an error instead of an end of file;
      // both end the loop.
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
      timeoutMs = 0;
    }
  };
  for (;;) {
    drain(50);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The search covers all text so far, so a match split between two reads is still found.
    if (until.empty() ? elapsed >= wait : text.find(until) != std::string::npos) break;
    // After the timeout the program is stopped as usual, and the caller's check of the text
    // reports the failure.
    if (elapsed > StartTimeout) break;
  }
  kill(child.Get(), SIGINT);
  // The program's last lines fit in the terminal's buffer: they stay there
  // to be read once it has ended.
  status = child.Wait();
  // This must come before the close, which would discard any output not yet read.
  drain(100);
  close(master);
  std::filesystem::remove(scratch.Path("stdout.log"));
  return text;
}

TEST(RenderBatch, ProgressOnATerminalUnlessQuiet) {
  TScratch scratch;
  const std::vector<std::string> args = {"--seed", "1",     "--count", "100000",
                                         "--size", "64x48", "--out",   scratch.Path("t%06d.bmp")};
  int status = 0;
  // "left" ends a progress line, so waiting for it ensures that a whole one was shown. The wait of
  // zero is not used when a text is given.
  const std::string shown = RunOnTerminal(scratch, args, "left", {}, status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
  // The leading return character shows that the line is redrawn in place. A fitting line would be
  // "120 of 100000 pictures, 0%, 0:01 elapsed, about 14:10 left".
  EXPECT_TRUE(Contains(shown, "\r+ of 100000 pictures, +%, +:## elapsed, about +:## left")) << shown;
  EXPECT_NE(shown.find("interrupted; wrote pictures 1-"), std::string::npos) << shown;

  std::vector<std::string> quiet = args;
  quiet.push_back("--quiet");
  // The wait is well over a second, time enough for a progress line to appear if --quiet had no
  // effect.
  const std::string silent = RunOnTerminal(scratch, quiet, "", std::chrono::milliseconds(2500), status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
  EXPECT_EQ(silent.find("elapsed"), std::string::npos) << silent;
  // Position 0 means that nothing at all, not even a return character, was written before the
  // closing message.
  EXPECT_EQ(silent.find("chromulet-render: interrupted; wrote pictures 1-"), 0u) << silent;
}

}  // namespace
