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
