#pragma once
// chromulet-render's command line: the options as given, and the help text.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/OptionValues.h"
#include "cli/UsageError.h"
#include "pictures/PictureFiles.h"

constexpr uint32_t MaxCount = 100000;
constexpr uint32_t MaxFirst = 1000000000;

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
// well-formed value. Throws TUsageError.
TOptions ParseArguments(int argc, char **argv);

extern const char HelpText[];
