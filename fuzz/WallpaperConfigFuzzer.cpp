// Any bytes as chromulet-wallpaper's settings file, wallpaper.conf.
//
// Properties: a bad line is told at most once, as "FILE:LINE: what", with the
// number of a line that sets something; and every line taken is an option
// the command line takes too: the lines taken, given as arguments, are
// accepted and make the very options the file made.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/UsageError.h"
#include "fuzz/FuzzSupport.h"
#include "wallpaper/WallpaperConfig.h"
#include "wallpaper/WallpaperOptions.h"

namespace {

constexpr char FileName[] = "wallpaper.conf";

// The line number a complaint names; 0 when it is not of the form.
int ComplaintLine(const std::string &complaint) {
  const std::string prefix = std::string(FileName) + ":";
  if (complaint.rfind(prefix, 0) != 0) return 0;
  size_t at = prefix.size();
  int line = 0;
  while (at < complaint.size() && complaint[at] >= '0' && complaint[at] <= '9' && line < 1000000)
    line = line * 10 + (complaint[at++] - '0');
  return complaint.compare(at, 2, ": ") == 0 && complaint.size() > at + 2 ? line : 0;
}

// A line taken, as the command line would give it: a flag set by its bare
// name or yes/true, left out for no/false; an option with its value.
void AppendAsArguments(const TConfigLine &line, std::vector<std::string> &args) {
  const bool flag = line.Name == "span" || line.Name == "lock-screen";
  if (flag && line.Value && (*line.Value == "no" || *line.Value == "false")) return;
  args.push_back("--" + line.Name);
  if (!flag) {
    FUZZ_CHECK(line.Value.has_value());
    args.push_back(*line.Value);
  }
}

bool SameOptions(const TWallpaperOptions &a, const TWallpaperOptions &b) {
  return a.Command == b.Command && a.Help == b.Help && a.Version == b.Version && a.Restore == b.Restore &&
         a.Duration == b.Duration && a.Fade == b.Fade && a.Span == b.Span && a.Desktop == b.Desktop &&
         a.LockScreen == b.LockScreen && a.Exec == b.Exec && a.SettingsPath == b.SettingsPath &&
         a.MinSources == b.MinSources && a.MaxSources == b.MaxSources && a.SoftnessRange == b.SoftnessRange &&
         a.Seed == b.Seed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);

  std::vector<std::string> complaints;
  const TWallpaperOptions fromFile = ParseWallpaperOptions({}, text, FileName, complaints);
  FUZZ_CHECK(TakesSettingsFile(fromFile));

  const std::vector<TConfigLine> lines = SplitConfigLines(text);
  std::set<int> setting, complained;
  for (const TConfigLine &line : lines) setting.insert(line.Number);
  for (const std::string &complaint : complaints) {
    const int line = ComplaintLine(complaint);
    FUZZ_CHECK(setting.count(line) == 1);
    FUZZ_CHECK(complained.insert(line).second);
  }

  std::vector<std::string> args;
  for (const TConfigLine &line : lines)
    if (complained.count(line.Number) == 0) AppendAsArguments(line, args);
  try {
    const TWallpaperOptions fromArgs = ParseWallpaperOptions(args);
    FUZZ_CHECK(SameOptions(fromFile, fromArgs));
  } catch (const TUsageError &e) {
    fuzz::Fail((std::string("the lines taken are refused as arguments: ") + e.what()).c_str(), __FILE__,
               __LINE__);
  }
  return 0;
}
