// chromulet-wallpaper's pictures: the seeds each output gets, a picture
// spanning the layout cut per output at its density, the record of what is
// shown; and its options and the desktops it leaves alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/UsageError.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"
#include "synthesis/SourceScaling.h"
#include "synthesis/SourcesFile.h"
#include "tests/common/SystemFaults.h"
#include "wallpaper/Backend.h"
#include "wallpaper/Pictures.h"
#include "wallpaper/WallpaperOptions.h"

namespace {

// The picture chromulet-render --seed S --size WxH renders.
std::vector<uint32_t> RenderedWithSeed(uint64_t seed, int32_t width, int32_t height) {
  TLightSourceSet set;
  TRandom random(seed);
  GenerateSources(TSettings{}, width, height, random, set);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  RenderFramePixels(set, width, height, pixels.data());
  return pixels;
}

std::vector<uint32_t> Rendered(const TPicture &picture) {
  std::vector<uint32_t> pixels(static_cast<size_t>(picture.Width) * picture.Height);
  RenderPicture(picture, pixels.data());
  return pixels;
}

TOutputGeometry Output(const std::string &name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pw,
                       int32_t ph) {
  return {name, x, y, w, h, pw, ph};
}

// The outputs in the order of their names get the seeds N, N+1, ...; every
// later picture the next seed; each picture is the render of its seed at the
// output's pixel size.
TEST(WallpaperPictures, OutputsTakeTheNextSeedsInTheOrderOfTheirNames) {
  TPictureMaker maker(TSettings{}, 100, false, "");
  const std::vector<TOutputGeometry> outputs = {Output("HDMI-A-1", 0, 0, 40, 30, 40, 30),
                                                Output("DP-2", 40, 0, 20, 15, 40, 30),
                                                Output("DP-1", 60, 0, 30, 20, 30, 20)};
  const std::vector<TPicture> first = maker.Next(outputs);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[1].Seed, 101u);  // DP-2
  EXPECT_EQ(first[2].Seed, 100u);  // DP-1
  EXPECT_EQ(first[0].Seed, 102u);  // HDMI-A-1
  for (const TPicture &picture : first) {
    EXPECT_FALSE(picture.Spanned);
    EXPECT_EQ(Rendered(picture), RenderedWithSeed(picture.Seed, picture.Width, picture.Height))
        << picture.Output;
  }
  EXPECT_EQ(first[1].Width, 40);  // the output's own pixels, not its logical size
  const std::vector<TPicture> second = maker.Next({outputs[2]});
  EXPECT_EQ(second[0].Seed, 103u);

  // The same seed at a new size: the render of that seed at that size.
  const TPicture again = maker.Again(first[2], Output("DP-1", 0, 0, 50, 25, 50, 25));
  EXPECT_EQ(again.Seed, 100u);
  EXPECT_EQ(Rendered(again), RenderedWithSeed(100, 50, 25));
}

// Side by side at one pixel per unit, the parts make up the render of the
// layout; an output of twice the density shows its part of the same
// composition scaled by two, as chromulet-render --scale 2 scales it.
TEST(WallpaperPictures, SpannedPicturesAreThePartsOfOnePicture) {
  TPictureMaker maker(TSettings{}, 7, true, "");
  const std::vector<TPicture> parts =
      maker.Next({Output("right", 64, 0, 32, 48, 32, 48), Output("left", 0, 0, 64, 48, 64, 48)});
  const std::vector<uint32_t> whole = RenderedWithSeed(7, 96, 48);
  for (const TPicture &part : parts) {
    EXPECT_TRUE(part.Spanned);
    EXPECT_EQ(part.Seed, 7u);
    EXPECT_EQ(part.LayoutWidth, 96);
    const std::vector<uint32_t> pixels = Rendered(part);
    for (int32_t y = 0; y < part.Height; ++y)
      for (int32_t x = 0; x < part.Width; ++x)
        ASSERT_EQ(pixels[static_cast<size_t>(y) * part.Width + x],
                  whole[static_cast<size_t>(y) * 96 + part.PartX + x])
            << part.Output << " " << x << "," << y;
  }
  EXPECT_EQ(parts[0].PartX, 64);
  EXPECT_EQ(parts[1].PartX, 0);

  // The same layout with the right output at two pixels per unit.
  TPictureMaker dense(TSettings{}, 7, true, "");
  const std::vector<TPicture> scaled =
      dense.Next({Output("left", 0, 0, 64, 48, 64, 48), Output("right", 64, 0, 32, 48, 64, 96)});
  TLightSourceSet set;
  TRandom random(7);
  GenerateSources(TSettings{}, 96, 48, random, set);
  ASSERT_FALSE(ScaleSources(set, 2.0));
  std::vector<uint32_t> twice(192 * 96);
  RenderFramePixels(set, 192, 96, twice.data());
  const TPicture &right = scaled[1];
  EXPECT_EQ(right.PartX, 128);
  const std::vector<uint32_t> pixels = Rendered(right);
  for (int32_t y = 0; y < right.Height; ++y)
    for (int32_t x = 0; x < right.Width; ++x)
      ASSERT_EQ(pixels[static_cast<size_t>(y) * right.Width + x],
                twice[static_cast<size_t>(y) * 192 + 128 + x]);
}

std::vector<uint64_t> Seeds(const std::vector<TPicture> &pictures) {
  std::vector<uint64_t> seeds;
  for (const TPicture &p : pictures) seeds.push_back(p.Seed);
  return seeds;
}

// Stepping back makes each earlier change again, picture by picture, at the
// values it was drawn with; forward goes through the later ones again and
// past the newest draws fresh ones; the history is there after a restart.
TEST(WallpaperPictures, HistoryStepsBackAndForthThroughEveryChange) {
  systemfaults::TScratchFolder scratch;
  const std::string folder = scratch.Path("state/chromulet");
  const std::vector<TOutputGeometry> outputs = {Output("B", 0, 0, 24, 16, 24, 16),
                                                Output("A", 24, 0, 20, 16, 20, 16)};
  TSettings few;
  few.MinSources = 2;
  few.MaxSources = 4;
  few.SoftnessRange = 1;
  std::vector<std::vector<TPicture>> shown;
  {
    TPictureMaker maker(few, 10, false, folder);
    EXPECT_FALSE(maker.Plan(TStep::Back)) << "nothing before the first change";
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(maker.Plan(TStep::Forward));
      shown.push_back(maker.Next(outputs));
    }
    EXPECT_EQ(Seeds(shown[0]), (std::vector<uint64_t>{11, 10}));
    ASSERT_TRUE(maker.Plan(TStep::Back));
    ASSERT_TRUE(maker.Plan(TStep::Back));
    const std::vector<TPicture> again = maker.Next(outputs);
    EXPECT_EQ(Seeds(again), Seeds(shown[0]));
    EXPECT_EQ(Rendered(again[1]), Rendered(shown[0][1]));
    EXPECT_FALSE(maker.Plan(TStep::Back)) << "the first change has nothing before it";
    ASSERT_TRUE(maker.Plan(TStep::Forward));
    EXPECT_EQ(Seeds(maker.Next(outputs)), Seeds(shown[1]));
    ASSERT_TRUE(maker.Plan(TStep::Forward));
    EXPECT_EQ(Seeds(maker.Next(outputs)), Seeds(shown[2]));
    ASSERT_TRUE(maker.Plan(TStep::Forward));
    shown.push_back(maker.Next(outputs));
    EXPECT_EQ(Seeds(shown[3]), (std::vector<uint64_t>{17, 16})) << "past the newest: fresh seeds";
  }

  // Another run, with other values and seeds, steps back into this one's.
  TPictureMaker restarted(TSettings{}, 1000, false, folder);
  const std::vector<TPicture> fresh = restarted.Next(outputs);
  EXPECT_EQ(Seeds(fresh), (std::vector<uint64_t>{1001, 1000}));
  ASSERT_TRUE(restarted.Plan(TStep::Back));
  const std::vector<TPicture> before = restarted.Next(outputs);
  EXPECT_EQ(Seeds(before), Seeds(shown[3]));
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(Rendered(before[i]), Rendered(shown[3][i])) << "drawn with the values of its own run";
  // An output the change did not show keeps what it has.
  restarted.Record(before[0]);
  ASSERT_TRUE(restarted.Plan(TStep::Back));
  const std::vector<TPicture> withNew = restarted.Next({outputs[0], Output("C", 44, 0, 8, 8, 8, 8)});
  EXPECT_EQ(withNew[0].Seed, shown[2][0].Seed);
  EXPECT_EQ(withNew[1].Seed, 1002u) << "C was shown by no change: the next seed";
}

// A change the history could not take (a full disk) is shown all the same;
// one step back from it is the newest entry, not the one before, and forward
// from there the history ends: fresh seeds.
TEST(WallpaperPictures, AChangeTheHistoryCouldNotTakeStepsBackToTheNewestEntry) {
  systemfaults::TScratchFolder scratch;
  const systemfaults::TChildOutcome outcome = systemfaults::RunInChild([&] {
    systemfaults::EnterPrivateMountNamespace();
    systemfaults::MountTmpfs(scratch.Path(), 256 * 1024);
    // A name longer than the room a full tmpfs leaves in the file's last page.
    const std::vector<TOutputGeometry> outputs = {Output(std::string(3 * 4096, 'n'), 0, 0, 8, 8, 8, 8)};
    TPictureMaker maker(TSettings{}, 10, false, scratch.Path("state/chromulet"));
    std::string report = std::to_string(maker.Next(outputs)[0].Seed);
    const auto step = [&](TStep direction) {
      report += maker.Plan(direction) ? " " + std::to_string(maker.Next(outputs)[0].Seed) : " none";
    };
    step(TStep::Forward);
    systemfaults::FillUp(scratch.Path(), "filler");
    step(TStep::Forward);
    report += ", back";
    for (int i = 0; i < 3; ++i) step(TStep::Back);
    report += ", forward";
    for (int i = 0; i < 2; ++i) step(TStep::Forward);
    return report;
  });
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "10 11 12, back 11 10 none, forward 11 13");
}

// Held pictures (a paused run's, shown again by the next run) step back to
// the change before their own, wherever it lies in the history, and forward
// to the one after it; pictures the history never took step back to its
// newest.
TEST(WallpaperPictures, HeldPicturesStepFromTheirOwnChange) {
  const std::vector<TOutputGeometry> outputs = {Output("B", 0, 0, 8, 8, 8, 8), Output("A", 8, 0, 8, 8, 8, 8)};
  struct TCase {
    uint64_t HeldA, HeldB;
    std::vector<uint64_t> Back, Forward;  // A's seed after one step each way
  };
  for (const TCase &c : {TCase{12, 13, {10}, {14}}, TCase{10, 11, {}, {12}}, TCase{14, 15, {12}, {100}},
                         TCase{40, 41, {14}, {100}}}) {
    for (const bool back : {true, false}) {
      // A history of its own each time: a step past the newest enters one.
      systemfaults::TScratchFolder scratch;
      const std::string folder = scratch.Path("state/chromulet");
      TPictureMaker first(TSettings{}, 10, false, folder);
      for (int i = 0; i < 3; ++i) first.Next(outputs);  // seeds 10 11, 12 13, 14 15 (A, B)
      TPictureMaker resumed(TSettings{}, 100, false, folder);
      resumed.Hold({15, 20, 2, false, 0, 0, {{"A", 8, 8, c.HeldA}, {"B", 8, 8, c.HeldB}}});
      EXPECT_EQ(Seeds(resumed.Next(outputs))[1], c.HeldA);
      std::vector<uint64_t> stepped;
      if (resumed.Plan(back ? TStep::Back : TStep::Forward))
        stepped.push_back(Seeds(resumed.Next(outputs))[1]);
      EXPECT_EQ(stepped, back ? c.Back : c.Forward) << "held " << c.HeldA << (back ? ", back" : ", forward");
    }
  }
}

// Spanned changes come back over the layout; a held change gives every
// picture its output had in it until the next plan, whatever asks.
TEST(WallpaperPictures, SpannedAndHeldChangesComeBackExactly) {
  TPictureMaker maker(TSettings{}, 5, true, "");
  const std::vector<TOutputGeometry> layout = {Output("L", 0, 0, 32, 24, 32, 24),
                                               Output("R", 32, 0, 32, 24, 64, 48)};
  const std::vector<TPicture> first = maker.Next(layout);
  maker.Next(layout);
  ASSERT_TRUE(maker.Plan(TStep::Back));
  const std::vector<TPicture> back = maker.Next(layout);
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_TRUE(back[i].Spanned);
    EXPECT_EQ(back[i].PartX, first[i].PartX);
    EXPECT_EQ(Rendered(back[i]), Rendered(first[i]));
  }

  TPictureMaker separate(TSettings{}, 50, false, "");
  for (const TPicture &p : separate.Next({Output("A", 0, 0, 8, 8, 8, 8), Output("B", 8, 0, 8, 8, 8, 8)}))
    separate.Record(p);
  const THistoryEntry held = separate.ShownEntry();
  ASSERT_EQ(held.Pictures.size(), 2u);
  TPictureMaker resumed(TSettings{}, 900, false, "");
  resumed.Hold(held);
  EXPECT_EQ(resumed.Next({Output("B", 0, 0, 8, 8, 8, 8)})[0].Seed, 51u);
  EXPECT_EQ(Seeds(resumed.Next({Output("A", 0, 0, 8, 8, 8, 8), Output("Z", 8, 0, 8, 8, 8, 8)})),
            (std::vector<uint64_t>{50, 900}));
  ASSERT_TRUE(resumed.Plan(TStep::Forward));
  EXPECT_EQ(resumed.Next({Output("A", 0, 0, 8, 8, 8, 8)})[0].Seed, 901u) << "a plan ends the hold";
}

// What is shown: the recorded pictures by output, with their recipe and
// file; a change has finished showing once each of its outputs recorded its
// picture or went.
TEST(WallpaperPictures, ShownPicturesAndTheEndOfAChange) {
  systemfaults::TScratchFolder scratch;
  const std::string folder = scratch.Path("state");
  TPictureMaker maker(TSettings{}, 3, false, folder);
  const std::vector<TPicture> pictures = maker.Next(
      {Output("b", 0, 0, 8, 6, 8, 6), Output("a", 8, 0, 4, 4, 4, 4), Output("c", 12, 0, 4, 4, 4, 4)});
  EXPECT_FALSE(maker.TakeChangeShown());
  maker.Record(pictures[0], "/pictures/b.png");
  EXPECT_FALSE(maker.TakeChangeShown());
  maker.Record(pictures[1]);
  maker.Forget("c");
  EXPECT_TRUE(maker.TakeChangeShown());
  EXPECT_FALSE(maker.TakeChangeShown()) << "told once";
  const std::vector<TShownPicture> shown = maker.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (TShownPicture{"a", 3, 4, 4, folder + "/a.sources", ""}));
  EXPECT_EQ(shown[1], (TShownPicture{"b", 4, 8, 6, folder + "/b.sources", "/pictures/b.png"}));
}

// Sizes a display may report that no picture can have (none, negative,
// beyond chromulet-render's limits) are a fault that passes: no seed is
// taken, and the next sane layout gets the first one.
TEST(WallpaperPictures, SizesNoPictureFitsTakeNoSeed) {
  const struct {
    const char *Case;
    bool Span;
    std::vector<TOutputGeometry> Outputs;
  } cases[] = {
      {"no pixels", false, {Output("DP-1", 0, 0, 0, 0, 0, 0)}},
      {"a negative size", false, {Output("DP-1", 0, 0, -1920, 1080, -1920, 1080)}},
      {"a side beyond 16384", false, {Output("DP-1", 0, 0, 16385, 10, 16385, 10)}},
      {"more than 64 megapixels", false, {Output("DP-1", 0, 0, 9000, 9000, 9000, 9000)}},
      {"one fits, the other not",
       false,
       {Output("DP-1", 0, 0, 20, 20, 20, 20), Output("DP-2", 20, 0, 0, 20, 0, 20)}},
      {"spanning, a layout of no size", true, {Output("DP-1", 0, 0, 0, 0, 10, 10)}},
      {"spanning, a place beyond reason",
       true,
       {Output("DP-1", INT32_MAX - 10, 0, 20, 20, 20, 20), Output("DP-2", 0, 0, 20, 20, 20, 20)}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Case);
    TPictureMaker maker(TSettings{}, 7, c.Span, "");
    EXPECT_THROW(maker.Next(c.Outputs), TPassingFault);
    EXPECT_EQ(maker.Next({Output("DP-1", 0, 0, 8, 6, 8, 6)})[0].Seed, 7u);
  }
}

// The record of an output's picture reads back as its light sources: the
// set renders the picture again at the output's size.
TEST(WallpaperPictures, RecordsReadBackAsTheSourcesShown) {
  systemfaults::TScratchFolder scratch;
  const std::string folder = scratch.Path("state/chromulet");
  TPictureMaker maker(TSettings{}, 42, false, folder);
  const TPicture picture = maker.Next({Output("DP-1", 0, 0, 30, 20, 30, 20)})[0];
  maker.Record(picture);
  const TSourcesParse parsed = ParseSources(systemfaults::ReadText(folder + "/DP-1.sources"));
  ASSERT_TRUE(parsed.Ok) << parsed.Error;
  EXPECT_EQ(FormatSources(parsed.Set), FormatSources(picture.Set));
  EXPECT_NE(systemfaults::ReadText(folder + "/DP-1.sources").find("seed 42"), std::string::npos);
  struct stat made{};
  ASSERT_EQ(stat(folder.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0700u);

  // An unwritable record costs the pictures nothing.
  TPictureMaker blocked(TSettings{}, 1, false, "/dev/null/chromulet");
  testing::internal::CaptureStderr();
  blocked.Record(picture);
  blocked.Record(picture);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("chromulet-wallpaper: cannot keep the picture's recipe"), std::string::npos) << told;
  EXPECT_EQ(told.find('\n'), told.size() - 1) << "told once: " << told;
}

TEST(WallpaperPictures, OutputNamesAsFileNames) {
  const struct {
    const char *Output, *File;
  } cases[] = {{"DP-1", "DP-1"}, {"HDMI-A-1", "HDMI-A-1"}, {"../x", ".._x"}, {"..", "_.."},
               {"", "output"},   {"a b/c", "a_b_c"},       {"эк", "____"}};
  for (const auto &c : cases) EXPECT_EQ(OutputFileName(c.Output), c.File) << c.Output;
}

TEST(WallpaperPictures, StateFolderFollowsTheDesktopsBaseFolders) {
  const struct {
    const char *State, *Home, *Folder;
  } cases[] = {{"/s", "/h", "/s/chromulet"},
               {nullptr, "/h", "/h/.local/state/chromulet"},
               {"relative", "/h", "/h/.local/state/chromulet"},
               {nullptr, nullptr, ""}};
  for (const auto &c : cases) {
    c.State ? setenv("XDG_STATE_HOME", c.State, 1) : unsetenv("XDG_STATE_HOME");
    c.Home ? setenv("HOME", c.Home, 1) : unsetenv("HOME");
    EXPECT_EQ(WallpaperStateFolder(), c.Folder);
  }
}

TEST(WallpaperOptions, ValuesAndRefusals) {
  const TWallpaperOptions defaults = ParseWallpaperOptions({});
  EXPECT_EQ(defaults.Duration, 60);
  EXPECT_EQ(defaults.Fade, 1.0);
  EXPECT_FALSE(defaults.Span);
  const TWallpaperOptions given = ParseWallpaperOptions(
      {"--duration", "5", "--fade=0.25", "--span", "--seed", "9", "--min-sources", "3"});
  EXPECT_EQ(given.Duration, 5);
  EXPECT_EQ(given.Fade, 0.25);
  EXPECT_TRUE(given.Span);
  EXPECT_TRUE(defaults.Desktop.empty());
  EXPECT_EQ(ParseWallpaperOptions({"--desktop", "mate"}).Desktop, "mate");
  EXPECT_EQ(ParseWallpaperOptions({"--desktop=layer-shell"}).Desktop, "layer-shell");
  EXPECT_EQ(given.Seed, 9u);
  EXPECT_EQ(given.MinSources, 3);
  EXPECT_EQ(ParseWallpaperOptions({"--fade", "0"}).Fade, 0.0);

  const struct {
    std::vector<std::string> Args;
    const char *Message;
  } refused[] = {
      {{"--fade", "61"}, "--fade: bad value \"61\" (expected a number of seconds 0..60)"},
      {{"--fade", "-1"}, "--fade: bad value \"-1\" (expected a number of seconds 0..60)"},
      {{"--fade", "nan"}, "--fade: bad value \"nan\" (expected a number of seconds 0..60)"},
      {{"--duration", "0"}, "--duration: bad value \"0\" (expected an integer 1..86400)"},
      {{"--span=1"}, "--span takes no value"},
      {{"-span"}, "unknown option \"-span\" (see --help)"},
      {{"--min-sources", "9", "--max-sources", "5"}, "--min-sources 9 is above --max-sources 5"},
      {{"--desktop", "GNOME"},
       "--desktop: bad value \"GNOME\" (expected gnome, kde, xfce, cinnamon, mate, layer-shell or x11)"},
      {{"--desktop"}, "--desktop needs a value (see --help)"},
  };
  for (const auto &c : refused) {
    try {
      ParseWallpaperOptions(c.Args);
      ADD_FAILURE() << "taken: " << c.Args[0];
    } catch (const TUsageError &e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

// The session's desktop: the first name of XDG_CURRENT_DESKTOP that is known
// picks the back end that hands it pictures, or refuses a desktop that draws
// its own background without one; others leave the choice to the display.
TEST(WallpaperBackends, SessionDesktopPicksTheBackEnd) {
  const struct {
    const char *Session, *Backend, *Refused;
  } cases[] = {{"GNOME", "gnome", ""},
               {"ubuntu:GNOME", "gnome", ""},
               {"gnome-flashback:GNOME", "gnome", ""},
               {"X-Cinnamon", "cinnamon", ""},
               {"cinnamon", "cinnamon", ""},
               {"MATE", "mate", ""},
               {"KDE", "kde", ""},
               {"XFCE", "xfce", ""},
               {"LXQt", "", "LXQt"},
               {"Budgie:GNOME", "", "Budgie"},
               {"sway", "", ""},
               {"Hyprland", "", ""},
               {"", "", ""},
               {"wlroots:river", "", ""}};
  for (const auto &c : cases) {
    const TSessionDesktop desktop = SessionDesktop(c.Session);
    EXPECT_EQ(desktop.Backend, c.Backend) << c.Session;
    EXPECT_EQ(desktop.Refused, c.Refused) << c.Session;
  }
}

}  // namespace
