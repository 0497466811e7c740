#pragma once
// The start-up folder and the files the program uses in it.

#include <QString>
#include <optional>
#include <string>

struct TAppPaths {
  // False when the program started without a usable folder (its working
  // folder was removed): every path is then empty, and no file of the
  // program's own is looked for or written anywhere.
  bool FolderKnown = false;
  std::string DataDir;       // the start-up folder followed by one separator
  std::string DataFileName;  // the settings file
  std::string HelpFileName;
  std::string StartPictureFileName;
  std::string StartSoundFileName;
  std::string FrameSoundFileName;
};

// Fixed once at start-up.
extern TAppPaths AppPaths;

inline constexpr char PathSeparator = '/';
inline constexpr char DataFileTitle[] = "Chromulet.dat";
inline constexpr char HelpFileTitle[] = "Chromulet.hlp";
inline constexpr char StartPictureFileTitle[] = "Chromulet.bmp";
inline constexpr char StartSoundFileTitle[] = "Chromulet.wav";
inline constexpr char FrameSoundFileTitle[] = "ChangeFrame.wav";

// The separator is added even when the folder already ends with one.
TAppPaths MakeAppPaths(const std::string &folder);

// The process's working folder, in the file system's encoding; nothing when
// it has been removed or cannot be named. Never another folder in its place.
std::optional<std::string> StartUpFolder();

// A path in the file system's encoding, and back.
std::string FileSystemName(const QString &path);
QString DisplayName(const std::string &path);
