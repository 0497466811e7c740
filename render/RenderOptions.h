#pragma once
// chromulet-render's command line: the options as given, and the help text.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "pictures/PictureFiles.h"

// Bad input: the text is the error line, without the program's name.
class TInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int32_t MaxSide = 16384;
constexpr int64_t MaxPictureArea = int64_t{1} << 26;  // 64 megapixels
constexpr uint32_t MaxCount = 100000;
constexpr uint32_t MaxFirst = 1000000000;

struct TSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

struct TOptions {
  bool Help = false;
  bool Version = false;
  bool Quiet = false;
  std::string Out;
  std::optional<TPictureFormat> Format;
  std::optional<TSize> Size;
  std::optional<TSize> Window;
  std::string SettingsPath;
  std::optional<uint64_t> Seed;
  std::string SourcesPath;
  std::string DumpPath;
  std::optional<uint32_t> Count;
  std::optional<uint32_t> First;
  std::optional<double> Scale;
};

// Reads the arguments: every option is known, given at most once and has a
// well-formed value. Throws TInputError.
TOptions ParseArguments(int argc, char **argv);

// Whether a size is within the limits: each side 1..MaxSide, at most
// MaxPictureArea pixels.
bool SizeWithinLimits(int64_t width, int64_t height);

extern const char HelpText[];
