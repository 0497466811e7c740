// The record of the user's own desktop settings: kept once per setting,
// refused when damaged, and handed to the desktop's restorer by --restore;
// and the picture files handed to the desktops, named in the order written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/SystemFaults.h"
#include "wallpaper/Backend.h"
#include "wallpaper/DesktopPictures.h"
#include "wallpaper/DesktopSettings.h"

namespace {

std::vector<TKeptValue> Restored;

void RestoreForTest(const std::vector<TKeptValue> &kept, const std::string &) { Restored = kept; }
void RefuseRestore(const std::vector<TKeptValue> &, const std::string &) {
  throw TBackendError("the desktop is locked");
}

const TRestorerEntry TestRestorer(TRestorer{"test-desktop", "Test", RestoreForTest});
const TRestorerEntry RefusingRestorer(TRestorer{"refusing-desktop", "Refusing", RefuseRestore});

class DesktopSettings : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", Scratch.Path("state").c_str(), 1);
    Restored.clear();
  }
  std::string Record(const std::string &desktop) const {
    return Scratch.Read("state/chromulet/" + desktop + ".kept-settings");
  }

  systemfaults::TScratchFolder Scratch;
};

std::string Restore() {
  std::ostringstream out;
  RestoreDesktopSettings(out);
  return out.str();
}

// A second run keeps the first run's values and asks only for settings new to the record.
TEST_F(DesktopSettings, KeepsEachSettingOnceAndRestoresThem) {
  std::vector<std::string> asked;
  auto current = [&](const TSettingName &name) {
    asked.push_back(name.Key);
    return name.Key == "never" ? std::string(KeptUnset) : "'" + name.Key + " first'";
  };
  KeepUserValues("test-desktop", "Test", {{"ch", "/a"}, {"ch", "never"}}, current);
  auto later = [&](const TSettingName &name) {
    asked.push_back(name.Key);
    return std::string("'changed by us'");
  };
  KeepUserValues("test-desktop", "Test", {{"ch", "/a"}, {"ch", "never"}, {"other", "/b"}}, later);
  EXPECT_EQ(asked, (std::vector<std::string>{"/a", "never", "/b"}));
  const std::string record = Record("test-desktop");
  EXPECT_NE(record.find("ch /a '/a first'\nch never unset\nother /b 'changed by us'\n"), std::string::npos)
      << record;

  EXPECT_EQ(Restore(), "chromulet-wallpaper: put back Test's background settings (3 settings)\n");
  ASSERT_EQ(Restored.size(), 3u);
  EXPECT_EQ(Restored[0].Place + " " + Restored[0].Key + " " + Restored[0].Value, "ch /a '/a first'");
  EXPECT_EQ(Restored[1].Value, KeptUnset);
  EXPECT_EQ(Record("test-desktop"), "") << "the record is consumed";
  EXPECT_EQ(Restore(), "chromulet-wallpaper: no desktop settings were kept; nothing to put back\n");
}

TEST_F(DesktopSettings, DamagedRecordsAndValuesAreRefused) {
  const auto keep = [](const std::string &value) {
    KeepUserValues("test-desktop", "Test", {{"ch", "/a"}}, [&](const TSettingName &) { return value; });
  };
  EXPECT_THROW(keep("'two\nlines'"), TBackendError);
  EXPECT_EQ(Record("test-desktop"), "") << "nothing is kept of a refused value";

  std::filesystem::create_directories(Scratch.Path("state/chromulet"));
  for (const char *damaged : {"ch-without-key-or-value\n", "ch /a\n", " /a 'x'\n", "ch  'x'\n"}) {
    Scratch.Write("state/chromulet/test-desktop.kept-settings", damaged);
    EXPECT_THROW(keep("'x'"), TBackendError) << damaged;
    EXPECT_THROW(Restore(), TBackendError) << damaged;
    EXPECT_TRUE(Restored.empty()) << "nothing restored from " << damaged;
    EXPECT_EQ(Record("test-desktop"), damaged) << "a damaged record stays for the user to see";
  }
}

// A restorer that cannot put the values back leaves the record in place, so
// that a later --restore can.
TEST_F(DesktopSettings, RecordStaysWhenTheDesktopRefuses) {
  KeepUserValues("refusing-desktop", "Refusing", {{"ch", "/a"}}, [](const TSettingName &) { return "'x'"; });
  EXPECT_THROW(Restore(), TBackendError);
  EXPECT_NE(Record("refusing-desktop"), "");
}

TEST_F(DesktopSettings, NoStateFolderIsOneLine) {
  unsetenv("XDG_STATE_HOME");
  const char *home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  unsetenv("HOME");
  EXPECT_THROW(
      KeepUserValues("test-desktop", "Test", {{"ch", "/a"}}, [](const TSettingName &) { return "'x'"; }),
      TBackendError);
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

}  // namespace
