#include "AppPaths.h"

#include <QDir>
#include <QFile>

TAppPaths AppPaths;

TAppPaths MakeAppPaths(const std::string &folder) {
  TAppPaths paths;
  paths.DataDir = folder + PathSeparator;
  paths.DataFileName = paths.DataDir + DataFileTitle;
  paths.HelpFileName = paths.DataDir + HelpFileTitle;
  paths.StartPictureFileName = paths.DataDir + StartPictureFileTitle;
  paths.StartSoundFileName = paths.DataDir + StartSoundFileTitle;
  paths.FrameSoundFileName = paths.DataDir + FrameSoundFileTitle;
  return paths;
}

std::string StartUpFolder() { return FileSystemName(QDir::currentPath()); }

std::string FileSystemName(const QString &path) { return QFile::encodeName(path).toStdString(); }

QString DisplayName(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
