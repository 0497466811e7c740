#include "ui/AppPaths.h"

#include <QFile>

#include "files/Files.h"

TAppPaths AppPaths;

TAppPaths MakeAppPaths(const std::string &folder) {
  TAppPaths paths;
  paths.FolderKnown = true;
  paths.DataDir = folder + PathSeparator;
  paths.DataFileName = paths.DataDir + DataFileTitle;
  paths.HelpFileName = paths.DataDir + HelpFileTitle;
  paths.StartPictureFileName = paths.DataDir + StartPictureFileTitle;
  paths.StartSoundFileName = paths.DataDir + StartSoundFileTitle;
  paths.FrameSoundFileName = paths.DataDir + FrameSoundFileTitle;
  return paths;
}

// Qt's own current path falls back to the root of the file system when the
// working folder is gone; the file layer says so instead.
std::optional<std::string> StartUpFolder() { return CurrentFolder(); }

std::string FileSystemName(const QString &path) { return QFile::encodeName(path).toStdString(); }

QString DisplayName(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
