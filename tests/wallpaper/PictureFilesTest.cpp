// The pictures kept in the user's pictures folder: where that folder is,
// what a kept file holds, and that a picture kept again is written once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures/PngFiles.h"
#include "synthesis/SourcesFile.h"
#include "tests/common/SystemFaults.h"
#include "wallpaper/Faults.h"
#include "wallpaper/PictureFiles.h"
#include "wallpaper/Pictures.h"

namespace {

TEST(WallpaperPictureFiles, KeptFolderIsThePicturesFolderXdgUserDirNames) {
  systemfaults::TScratchFolder scratch;
  const std::string home = scratch.Path("home");
  const struct {
    const char *Line, *Folder;  // the line in user-dirs.dirs (none: no file); the folder under `home`
  } cases[] = {{nullptr, "/Pictures/Chromulet"},
               {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", "/Bilder/Chromulet"},
               {"XDG_PICTURES_DIR=\"$HOME\"", "/Pictures/Chromulet"},
               {"XDG_PICTURES_DIR=\"$HOME/\"", "/Pictures/Chromulet"},
               {"# XDG_PICTURES_DIR=\"$HOME/Other\"\nXDG_MUSIC_DIR=\"$HOME/M\"", "/Pictures/Chromulet"},
               {"XDG_PICTURES_DIR=\"ABS/Фото\"", "/abs/Фото/Chromulet"}};
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
  std::filesystem::create_directories(home + "/cfg");
  for (const auto &c : cases) {
    std::filesystem::remove(home + "/cfg/user-dirs.dirs");
    std::string line = c.Line ? c.Line : "";
    if (const size_t at = line.find("ABS"); at != std::string::npos) line.replace(at, 3, home + "/abs");
    if (c.Line)
      systemfaults::WriteText(home + "/cfg/user-dirs.dirs",
                              "# written by xdg-user-dirs-update\n" + line + "\n");
    EXPECT_EQ(KeptPicturesFolder(), home + c.Folder) << line;
  }
  unsetenv("HOME");
  EXPECT_EQ(KeptPicturesFolder(), "");
}

// A kept picture holds its recipe (chromulet-render --sources draws it
// again) and carries its seed and size in its name; kept again, on another
// day too, it is the same file.
TEST(WallpaperPictureFiles, PictureKeptAgainIsWrittenOnce) {
  systemfaults::TScratchFolder scratch;
  const std::string folder = scratch.Path("Pictures/Chromulet");
  TPictureMaker maker(TSettings{}, 77, false, "");
  const std::vector<TPicture> pictures =
      maker.Next({{"A", 0, 0, 30, 20, 30, 20}, {"B", 30, 0, 16, 12, 16, 12}});
  const std::time_t day = 1767225600;  // 2026-01-01, midnight UTC
  const std::vector<std::string> kept = KeepPictures(pictures, folder, day);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_NE(kept[0].find("-77-30x20-"), std::string::npos) << kept[0];
  EXPECT_NE(kept[1].find("-78-16x12-"), std::string::npos) << kept[1];
  const TPngRecipe read = ReadPngRecipe(systemfaults::ReadBytes(kept[0]));
  ASSERT_TRUE(read.Ok) << read.Error;
  EXPECT_EQ(read.Width, 30);
  EXPECT_EQ(read.Recipe.Seed, 77u);
  EXPECT_EQ(read.Recipe.Sources, FormatSources(pictures[0].Set));

  EXPECT_EQ(KeepPictures(pictures, folder, day + 3 * 86400), kept) << "the same pictures, found again";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
            2);
  // The same seed at another size, or drawn with other values, is another picture.
  TSettings few;
  few.MinSources = few.MaxSources = 2;
  TPictureMaker other(few, 77, false, "");
  const std::vector<std::string> others =
      KeepPictures(other.Next({{"A", 0, 0, 30, 20, 30, 20}}), folder, day);
  EXPECT_NE(others[0], kept[0]);

  EXPECT_THROW(KeepPictures(pictures, "/dev/null/Chromulet", day), TPassingFault);
  EXPECT_THROW(KeepPictures(pictures, "", day), TPassingFault);
}

}  // namespace
