#pragma once
// The picture files handed to a desktop that draws its own background: each
// picture is a PNG with its recipe (as chromulet-render writes it, so that
// chromulet-render --sources FILE.png makes it again), under a name of its
// own (a desktop does not read a file again that keeps its name), written
// whole under a temporary name and put in place before the desktop is told.
// The newest few stay (the one shown, and the one before it, which a desktop
// fading from it may still read); older ones go.

#include <cstddef>
#include <string>
#include <vector>

#include "files/Files.h"
#include "wallpaper/Pictures.h"

// The folder of the pictures: $XDG_DATA_HOME/chromulet/wallpaper, or
// $HOME/.local/share/chromulet/wallpaper; empty when neither is set.
std::string DesktopPictureFolder();

// Whether a name is one this program gives its picture files.
bool IsDesktopPictureName(const std::string &name);

// Whether a desktop's setting names one of this program's pictures: a path,
// or a file:// URI, of a file named as this program names its pictures in a
// folder ".../chromulet/wallpaper".
bool NamesOurPicture(const std::string &value);

// The pictures' folder in the form a desktop's setting of text (UTF-8) can
// name. Raises TBackendError (one line) where its path is not UTF-8 text:
// `title` names the desktop that cannot take it.
void CheckFolderNameable(const std::string &folder, const std::string &title);

class TDesktopPictureFiles {
 public:
  // Raises TBackendError when there is no folder for the pictures.
  explicit TDesktopPictureFiles(std::string folder);

  // Renders the picture and writes it as a PNG under a new name in the
  // folder (made when missing); gives its path. Raises TPassingFault (one
  // line, why) when it cannot be written.
  std::string Write(const TPicture &picture);

  // Removes this program's pictures in the folder but the `keep` newest, and
  // what a run that was ended while writing one left (a staged picture more
  // than a minute old). An entry that cannot be removed is passed over; the
  // first such failure is told once on stderr.
  void RemoveOlder(size_t keep);

  const std::string &Folder() const { return Path; }

 private:
  void TellRemoveFailure(const TFileError &e);

  std::string Path;
  bool RemoveFailureTold = false;
};

// The one picture a desktop shows on every output, as one output of that
// name: zooming, the size of the output with the most pixels; spanning, the
// bounding box of the outputs' layout at the highest pixel density among
// them (where each output's picture is scaled, none is made larger), or at
// the highest density that a picture of that size allows (PictureSizeFits).
TOutputGeometry DesktopPictureGeometry(const std::vector<TOutputGeometry> &outputs, bool span,
                                       const std::string &name);
