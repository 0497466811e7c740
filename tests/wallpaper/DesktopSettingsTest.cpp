// The record of the user's own desktop settings: kept once per setting,
// refused when damaged, and handed to the desktop's restorer by --restore;
// and the picture files handed to the desktops, named in the order written.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/SystemFaults.h"
#include "wallpaper/Backend.h"
#include "wallpaper/desktops/DesktopPictures.h"
#include "wallpaper/desktops/DesktopSettings.h"

namespace {

std::vector<TKeptValue> Restored;
// The settings the test's desktop says did not take.
std::vector<std::string> NotTaken;

std::vector<std::string> RestoreForTest(const std::vector<TKeptValue> &kept, const std::string &) {
  Restored = kept;
  return NotTaken;
}
std::vector<std::string> RefuseRestore(const std::vector<TKeptValue> &, const std::string &) {
  throw TBackendError("the desktop is locked");
}

// Two desktops of the test's own in the list of back ends, which --restore
// goes through beside the real ones.
const TBackendEntry TestEntry({.Name = "test-desktop", .Restore = [](std::ostream &out) {
                                 return RestoreKept("test-desktop", "Test", RestoreForTest, out);
                               }});
const TBackendEntry RefusingEntry({.Name = "refusing-desktop", .Restore = [](std::ostream &out) {
                                     return RestoreKept("refusing-desktop", "Refusing", RefuseRestore, out);
                                   }});

class DesktopSettings : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", Scratch.Path("state").c_str(), 1);
    Restored.clear();
    NotTaken.clear();
  }
  std::string Record(const std::string &desktop) const {
    return Scratch.Read("state/chromulet/" + desktop + ".kept-settings");
  }

  systemfaults::TScratchFolder Scratch;
};

struct TRestoreRun {
  bool AllBack = false;
  std::string Said;
};

TRestoreRun Restore() {
  std::ostringstream out;
  const bool all = RestoreEveryDesktop(out);
  return {all, out.str()};
}

// A picture setting and its companion, as a desktop has them now.
std::vector<TCurrentSetting> Now(const std::string &picture, bool ours) {
  return {{{"ch", "/picture"}, picture, ours}, {{"ch", "/style"}, ours ? "'ours'" : "'theirs'", ours}};
}

// The user's values are kept while the desktop shows them, also where the
// user changes them by hand meanwhile; ours never are.
TEST_F(DesktopSettings, KeepsWhatIsNotOurs) {
  const std::string header =
      "# Test's settings as they were before chromulet-wallpaper changed them;\n"
      "# chromulet-wallpaper --restore puts them back (\"unset\": the desktop's default).\n";
  const struct {
    const char *Step;
    std::vector<TCurrentSetting> Settings;
    std::string Record;
  } steps[] = {
      {"the user's own, first", Now("'mine.png'", false), "ch /picture 'mine.png'\nch /style 'theirs'\n"},
      {"ours shown: the record stays", Now("'ours-1.png'", true),
       "ch /picture 'mine.png'\nch /style 'theirs'\n"},
      {"the user changed it by hand", Now("'newer.png'", false),
       "ch /picture 'newer.png'\nch /style 'theirs'\n"},
      {"a setting new to the record, never set",
       {{{"other", "/b"}, KeptUnset, false}},
       "ch /picture 'newer.png'\nch /style 'theirs'\nother /b unset\n"},
  };
  for (const auto &step : steps) {
    KeepUserValues("test-desktop", "Test", step.Settings);
    EXPECT_EQ(Record("test-desktop"), header + step.Record) << step.Step;
  }

  const TRestoreRun run = Restore();
  EXPECT_TRUE(run.AllBack);
  EXPECT_EQ(run.Said, "chromulet-wallpaper: put back Test's background settings (3 settings)\n");
  ASSERT_EQ(Restored.size(), 3u);
  EXPECT_EQ(Restored[0].Place + " " + Restored[0].Key + " " + Restored[0].Value, "ch /picture 'newer.png'");
  EXPECT_EQ(Restored[2].Value, KeptUnset);
  EXPECT_EQ(Record("test-desktop"), "") << "the record is consumed";
  EXPECT_EQ(Restore().Said, "chromulet-wallpaper: no desktop settings were kept; nothing to put back\n");
}

// Where the desktop shows ours and nothing was kept (the record was lost),
// the user's value is unknown: it is kept as never set, so that --restore
// gives the desktop's default rather than a picture of ours long gone.
TEST_F(DesktopSettings, OursWithoutARecordIsKeptAsUnset) {
  KeepUserValues("test-desktop", "Test", Now("'ours-1.png'", true));
  KeepUserValues("test-desktop", "Test", Now("'ours-2.png'", true));
  EXPECT_NE(Record("test-desktop").find("ch /picture unset\nch /style unset\n"), std::string::npos)
      << Record("test-desktop");
}

TEST_F(DesktopSettings, DamagedRecordsAndValuesAreRefused) {
  const auto keep = [](const std::string &value) {
    KeepUserValues("test-desktop", "Test", {{{"ch", "/a"}, value, false}});
  };
  EXPECT_THROW(keep("'two\nlines'"), TPassingFault);
  for (const TSettingName &name :
       {TSettingName{"c h", "/a"}, TSettingName{"ch", "/a\nb"}, TSettingName{"", "/a"}})
    EXPECT_THROW(KeepUserValues("test-desktop", "Test", {{name, "'x'", false}}), TPassingFault) << name.Place;
  EXPECT_EQ(Record("test-desktop"), "") << "nothing is kept of a refused value";

  std::filesystem::create_directories(Scratch.Path("state/chromulet"));
  for (const char *damaged : {"ch-without-key-or-value\n", "ch /a\n", " /a 'x'\n", "ch  'x'\n"}) {
    Scratch.Write("state/chromulet/test-desktop.kept-settings", damaged);
    EXPECT_THROW(keep("'x'"), TBackendError) << damaged;
    EXPECT_FALSE(Restore().AllBack) << damaged;
    EXPECT_TRUE(Restored.empty()) << "nothing restored from " << damaged;
    EXPECT_EQ(Record("test-desktop"), damaged) << "a damaged record stays for the user to see";
  }
}

// A desktop that cannot put the values back, or says some did not take,
// leaves its record in place for a later --restore; the others are still
// put back.
TEST_F(DesktopSettings, RecordStaysWhereTheValuesDidNotTake) {
  KeepUserValues("refusing-desktop", "Refusing", {{{"ch", "/a"}, "'x'", false}});
  KeepUserValues("test-desktop", "Test", {{{"ch", "/a"}, "'x'", false}});
  TRestoreRun run = Restore();
  EXPECT_FALSE(run.AllBack);
  EXPECT_NE(Record("refusing-desktop"), "");
  EXPECT_EQ(Record("test-desktop"), "") << "the other desktop is put back all the same";
  EXPECT_EQ(run.Said, "chromulet-wallpaper: put back Test's background settings (1 setting)\n");

  std::filesystem::remove(Scratch.Path("state/chromulet/refusing-desktop.kept-settings"));
  KeepUserValues("test-desktop", "Test", {{{"ch", "/a"}, "'x'", false}});
  NotTaken = {"ch /a"};
  run = Restore();
  EXPECT_FALSE(run.AllBack);
  EXPECT_EQ(run.Said, "");
  EXPECT_NE(Record("test-desktop"), "") << "a value that did not take keeps the record";
}

TEST_F(DesktopSettings, NoStateFolderIsOneLine) {
  unsetenv("XDG_STATE_HOME");
  const char *home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  unsetenv("HOME");
  EXPECT_THROW(KeepUserValues("test-desktop", "Test", {{{"ch", "/a"}, "'x'", false}}), TPassingFault);
  if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace

namespace {

TPicture SmallPicture(uint64_t seed) {
  TPictureMaker maker(TSettings{}, seed, false, "");
  TOutputGeometry output;
  output.Name = "DP-1";
  output.Width = output.PixelWidth = 8;
  output.Height = output.PixelHeight = 6;
  return maker.Next({output}).front();
}

std::vector<std::string> PictureNames(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The newest pictures stay, in the order they were written, also where the
// clock was set back below the time of a picture already there: the
// picture just written is never the one removed.
TEST(DesktopPictureFiles, NewestStayWhateverTheClock) {
  systemfaults::TScratchFolder scratch;
  const std::string folder = scratch.Path("pictures");
  std::filesystem::create_directories(folder);
  scratch.Write("pictures/chromulet-09000000000000000000-7.png", "from a clock far ahead");
  scratch.Write("pictures/notes.txt", "the user's own");
  TDesktopPictureFiles files(folder);
  const std::string first = files.Write(SmallPicture(1));
  const std::string second = files.Write(SmallPicture(2));
  EXPECT_EQ(first, folder + "/chromulet-09000000000000000001-1.png");
  EXPECT_EQ(second, folder + "/chromulet-09000000000000000002-2.png");
  files.RemoveOlder(2);
  EXPECT_EQ(PictureNames(folder),
            (std::vector<std::string>{"chromulet-09000000000000000001-1.png",
                                      "chromulet-09000000000000000002-2.png", "notes.txt"}));
  for (const char *name : {"chromulet-09000000000000000001-1.png", "chromulet-1-1.png", "chromulet-x.png",
                           "chromulet-09000000000000000001-.png", "chromulet-09000000000000000001-1.jpg"})
    EXPECT_EQ(IsDesktopPictureName(name), std::string(name) == "chromulet-09000000000000000001-1.png")
        << name;
}

// Pruning passes over what it cannot remove (a folder named like a
// picture) and goes on with the rest, and removes what a run ended while
// writing left, once it is a minute old.
TEST(DesktopPictureFiles, PruningGoesOnAndTakesStaleStagedPictures) {
  systemfaults::TScratchFolder scratch;
  const std::string folder = scratch.Path("pictures");
  std::filesystem::create_directories(folder + "/chromulet-00000000000000000001-1.png");
  scratch.Write("pictures/.chromulet-00000000000000000002-2.png.new-99-0", "left by a killed run");
  scratch.Write("pictures/.chromulet-00000000000000000003-3.png.new-99-1", "being written now");
  scratch.Write("pictures/.notes.txt.new-99-2", "not ours");
  for (const char *name : {".chromulet-00000000000000000002-2.png.new-99-0", ".notes.txt.new-99-2"})
    std::filesystem::last_write_time(folder + "/" + name,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
  TDesktopPictureFiles files(folder);
  std::vector<std::string> written;
  for (uint64_t seed = 4; seed <= 7; ++seed) written.push_back(files.Write(SmallPicture(seed)));
  files.RemoveOlder(2);
  std::vector<std::string> expected = {".chromulet-00000000000000000003-3.png.new-99-1",
                                       ".notes.txt.new-99-2", "chromulet-00000000000000000001-1.png"};
  for (size_t i = 2; i < written.size(); ++i) expected.push_back(written[i].substr(folder.size() + 1));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(PictureNames(folder), expected);
}

TEST(DesktopPictureFiles, OurPicturesAreKnownByPathAndUri) {
  const struct {
    const char *Value;
    bool Ours;
  } cases[] = {
      {"/home/u/.local/share/chromulet/wallpaper/chromulet-00000000000000000001-7.png", true},
      {"file:///home/u/.local/share/chromulet/wallpaper/chromulet-00000000000000000001-7.png", true},
      {"file:///home/u/data%E9/chromulet/wallpaper/chromulet-00000000000000000001-7.png", true},
      {"/home/u/Pictures/chromulet-00000000000000000001-7.png", false},
      {"/home/u/.local/share/chromulet/wallpaper/mine.png", false},
      {"file:///usr/share/backgrounds/gnome/adwaita-l.jpg", false},
      {"", false},
      {"chromulet-00000000000000000001-7.png", false},
  };
  for (const auto &c : cases) EXPECT_EQ(NamesOurPicture(c.Value), c.Ours) << c.Value;
}

// The one spanned picture of a layout wider than a picture may be is made
// smaller, within the limits chromulet-render draws again; a smaller layout
// keeps its pixels.
TEST(DesktopPictureGeometry, SpannedPictureStaysWithinTheLimits) {
  const auto output = [](int32_t x, int32_t width, int32_t height, int32_t scale) {
    return TOutputGeometry{"O", x, 0, width, height, width * scale, height * scale};
  };
  const struct {
    std::vector<TOutputGeometry> Outputs;
    int32_t Width, Height;
  } cases[] = {
      {{output(0, 1920, 1080, 1), output(1920, 1280, 1024, 1)}, 3200, 1080},
      {{output(0, 1920, 1080, 2), output(1920, 1920, 1080, 1)}, 7680, 2160},
      {{output(0, 7680, 4320, 1), output(7680, 7680, 4320, 1), output(15360, 7680, 4320, 1)}, 16384, 3072},
      {{output(0, 8192, 8192, 1), output(8192, 8192, 8192, 1)}, 11574, 5787},
  };
  for (const auto &c : cases) {
    const TOutputGeometry picture = DesktopPictureGeometry(c.Outputs, true, "layout");
    EXPECT_EQ(picture.PixelWidth, c.Width);
    EXPECT_EQ(picture.PixelHeight, c.Height);
    EXPECT_TRUE(PictureSizeFits(picture.PixelWidth, picture.PixelHeight));
  }
}

}  // namespace
