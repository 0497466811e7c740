#pragma once
// What every desktop that draws its own background from a picture file has
// in common: the one sequence each change of pictures takes there. The
// desktop says which pictures it wants (one for each of its monitors, or one
// for them all) at which sizes; each is rendered and written as a PNG file of
// its own (DesktopPictures); the values the desktop shows now are kept as the
// user's where they are (DesktopSettings), before anything is changed; the
// desktop is handed the files through its own call; the pictures are
// recorded, and the older files pruned. A desktop's own file holds only what
// is its own: how it finds its monitors, how it names the pictures to the
// desktop and how it puts the user's values back; it enters itself in the
// list of back ends (Backend.h).
//
// Such a desktop has no descriptors of its own and no fades: it is handed
// finished pictures, and fades itself where it does.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "wallpaper/Backend.h"
#include "wallpaper/Pictures.h"
#include "wallpaper/desktops/DesktopPictures.h"
#include "wallpaper/desktops/DesktopSettings.h"

// The pictures one change needs.
struct TPictureRequest {
  std::vector<TOutputGeometry> Outputs;  // a picture for each, in this order
  size_t FilesKept = 0;                  // the newest picture files that stay; 0: twice the pictures
};

class TPictureFileDesktop : public TBackend {
 public:
  std::vector<int> Descriptors() final { return {}; }
  void BeforeWait() final {}
  void AfterWait(bool) final {}
  void Start() final { NextPictures(); }
  void NextPictures() final;

 protected:
  // `name` as the list of back ends and the record of the user's values name
  // the desktop, `title` as people call it. Raises TBackendError where there
  // is no folder for the pictures.
  TPictureFileDesktop(const char *name, const char *title, TPictureMaker &pictures);

  // The pictures this change needs: the desktop's monitors are read here.
  // Raises TPassingFault where the desktop cannot tell them now.
  virtual TPictureRequest Request() = 0;
  // The desktop's settings this change writes, as they are now; none where
  // this way of handing pictures changes none of them.
  virtual std::vector<TCurrentSetting> CurrentSettings() = 0;
  // Hands the pictures, written to `paths`, to the desktop, in the order of
  // the request's outputs. Raises TPassingFault where the desktop did not
  // take them.
  virtual void Hand(const std::vector<TPicture> &pictures, const std::vector<std::string> &paths) = 0;

  // Tells the line on stderr, once a run.
  void Tell(const std::string &line);
  // The output a desktop that tells nothing of its monitors gets a picture
  // for, and its size as text.
  static TOutputGeometry FallbackOutput();
  static std::string FallbackSize();
  // The file:// URI of a picture. Raises TPassingFault where there is none.
  static std::string FileUri(const std::string &path);

  const char *const Name;
  const char *const Title;
  TPictureMaker &Pictures;
  TDesktopPictureFiles Files;

 private:
  std::set<std::string> Told;
};
