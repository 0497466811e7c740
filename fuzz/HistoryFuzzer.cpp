// Any bytes as chromulet-wallpaper's history file, or as the makings of an
// entry. The first byte chooses:
//   0: the rest is the file as it is;
//   1: the rest is the file with each line given its matching check first,
//      so that the fuzzer reaches entries without finding a CRC-32 itself;
//   2: the rest makes an entry (its values, names of any bytes, sizes, seeds).
//
// Properties: every line the reader takes as an entry is written back by
// FormatHistoryLine as exactly that line (the form has one spelling), which
// reads as the same entry; the history of the file holds exactly the lines
// taken, in order; an append after whatever the file ends with is read back
// after all of them. An entry made from the bytes is written as one line
// that reads back as that entry.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tests/wallpaper/HistoryCheck.h"
#include "wallpaper/History.h"

namespace {

enum TMode : uint8_t { AsItIs, Sealed, MadeEntry, ModeCount };

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::string SealLines(std::string_view text) {
  std::string sealed;
  for (const std::string_view line : Lines(text)) {
    char check[16];
    std::snprintf(check, sizeof check, " %08x\n", historycheck::ReferenceCrc32(line));
    sealed.append(line);
    sealed.append(check);
  }
  return sealed;
}

const THistoryEntry &Appended() {
  static const THistoryEntry entry = {
      15, 20, 2, false, 0, 0, {THistoryPicture{"DP-1", 1920, 1080, 12345}, THistoryPicture{"", 1, 1, 0}}};
  return entry;
}

void CheckFile(std::string_view text) {
  std::vector<THistoryEntry> taken;
  for (const std::string_view line : Lines(text)) {
    const std::optional<THistoryEntry> entry = ParseHistoryLine(line);
    if (!entry) continue;
    const std::string written = FormatHistoryLine(*entry);
    FUZZ_CHECK(written.size() == line.size() + 1 && std::string_view(written).substr(0, line.size()) == line);
    FUZZ_CHECK(ParseHistoryLine(std::string_view(written).substr(0, line.size())) == entry);
    taken.push_back(*entry);
  }

  const fuzz::TScratchFile file("history");
  fuzz::WriteScratch(file.Path, reinterpret_cast<const uint8_t *>(text.data()), text.size());
  THistory history(file.Path);
  FUZZ_CHECK(history.Size() == taken.size());
  for (size_t i = 0; i < taken.size(); ++i) FUZZ_CHECK(history.At(i) == taken[i]);
  history.Append(Appended());
  const THistory reread(file.Path);
  FUZZ_CHECK(reread.Size() == taken.size() + 1);
  for (size_t i = 0; i < taken.size(); ++i) FUZZ_CHECK(reread.At(i) == taken[i]);
  FUZZ_CHECK(reread.At(taken.size()) == Appended());
}

void CheckMadeEntry(FuzzedDataProvider &bytes) {
  THistoryEntry entry;
  entry.MinSources = bytes.ConsumeIntegral<uint8_t>();
  entry.MaxSources = bytes.ConsumeIntegral<uint8_t>();
  entry.SoftnessRange = bytes.ConsumeIntegral<uint8_t>();
  entry.Spanned = bytes.ConsumeBool();
  if (entry.Spanned) {
    entry.LayoutWidth = bytes.ConsumeIntegral<int32_t>();
    entry.LayoutHeight = bytes.ConsumeIntegral<int32_t>();
  }
  while (bytes.remaining_bytes() > 0) {
    THistoryPicture picture;
    picture.Output = bytes.ConsumeRandomLengthString(64);
    picture.Width = bytes.ConsumeIntegral<int32_t>();
    picture.Height = bytes.ConsumeIntegral<int32_t>();
    picture.Seed = bytes.ConsumeIntegral<uint64_t>();
    entry.Pictures.push_back(std::move(picture));
  }
  const std::string line = FormatHistoryLine(entry);
  FUZZ_CHECK(!line.empty() && line.find('\n') == line.size() - 1);
  FUZZ_CHECK(ParseHistoryLine(std::string_view(line).substr(0, line.size() - 1)) == entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const auto mode = static_cast<TMode>(data[0] % ModeCount);
  const std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
  if (mode == AsItIs) {
    CheckFile(rest);
  } else if (mode == Sealed) {
    CheckFile(SealLines(rest));
  } else {
    FuzzedDataProvider bytes(data + 1, size - 1);
    CheckMadeEntry(bytes);
  }
  return 0;
}
