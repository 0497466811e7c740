#pragma once
// The pictures as PNG files: the one writer every file of chromulet-wallpaper
// goes through (the desktops' pictures, the stable files of the pictures
// shown now, the pictures kept), the user's pictures folder, and keeping the
// pictures shown there.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "wallpaper/Pictures.h"

// Writes the picture at its pixels as a PNG file with its recipe (the set,
// and the seed where the picture is all of its set), staged beside `path`
// and renamed over it. Raises TPassingFault (one line, why) where it cannot.
void WritePicturePng(const TPicture &picture, const std::string &path);

// The folder pictures are kept in: "Chromulet" in the user's pictures folder
// as xdg-user-dir names it (XDG_PICTURES_DIR in $XDG_CONFIG_HOME/user-dirs.dirs),
// or ~/Pictures where it names none of its own or names the home folder.
// Empty without a home folder.
std::string KeptPicturesFolder();

// The file a picture is kept in: "chromulet-DATE-SEED-WxH-RECIPE.png", with
// the day it was kept and a short digest of its recipe, so that the same
// picture kept again is found under any date.
std::string KeptPictureName(const TPicture &picture, std::time_t when);

// Writes each picture into `folder` (made where it is not there), at its
// pixels, unless it is kept there already; gives each one's path. Raises
// TPassingFault where one cannot be written.
std::vector<std::string> KeepPictures(const std::vector<TPicture> &pictures, const std::string &folder,
                                      std::time_t when);
