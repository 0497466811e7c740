#pragma once
// chromulet-render's command line: the options as given, and the help text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/OptionValues.h"
#include "cli/UsageError.h"
#include "pictures/PictureFiles.h"

constexpr uint32_t MaxCount = 100000;
constexpr uint32_t MaxFirst = 1000000000;

struct TRenderOptions {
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

// Reads the arguments (without the program's name): every option is known,
// given at most once and has a well-formed value. Throws TUsageError.
TRenderOptions ParseRenderOptions(const std::vector<std::string> &args);

extern const char RenderHelpText[];
