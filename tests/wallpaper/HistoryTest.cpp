// chromulet-wallpaper's history of the pictures shown: the line form (every
// entry back as it was, one written form, damaged lines refused), the file
// (damage passed over, appends after a torn line, a full disk, the bounds).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/Files.h"
#include "tests/common/SystemFaults.h"
#include "tests/files/FileFailure.h"
#include "tests/wallpaper/HistoryCheck.h"
#include "wallpaper/History.h"

namespace {

using namespace systemfaults;

// A body with its check after it, as a line of the file holds it ('\n' left out).
std::string Sealed(const std::string &body) {
  char check[16];
  std::snprintf(check, sizeof check, " %08x", historycheck::ReferenceCrc32(body));
  return body + check;
}

std::string WithoutNewline(const std::string &line) { return line.substr(0, line.size() - 1); }

THistoryPicture Picture(std::string output, int32_t width, int32_t height, uint64_t seed) {
  return THistoryPicture{std::move(output), width, height, seed};
}

THistoryEntry Entry(std::vector<THistoryPicture> pictures, uint8_t min = 15, uint8_t max = 20,
                    uint8_t softness = 2) {
  THistoryEntry entry;
  entry.MinSources = min;
  entry.MaxSources = max;
  entry.SoftnessRange = softness;
  entry.Pictures = std::move(pictures);
  return entry;
}

THistoryEntry Spanned(std::vector<THistoryPicture> pictures, int32_t width, int32_t height) {
  THistoryEntry entry = Entry(std::move(pictures));
  entry.Spanned = true;
  entry.LayoutWidth = width;
  entry.LayoutHeight = height;
  return entry;
}

// One output's change with this seed, to tell entries apart by.
THistoryEntry Numbered(uint64_t seed) { return Entry({Picture("DP-1", 1920, 1080, seed)}); }

std::string AllBytesFrom(int first) {
  std::string bytes;
  for (int c = first; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes;
}

const std::vector<THistoryEntry> &OddEntries() {
  static const std::vector<THistoryEntry> entries = {
      Entry({Picture("DP-1", 1920, 1080, 17761042311384069631u)}),
      Entry({Picture("HDMI-A-1", 2560, 1440, 0), Picture("eDP-1", 1366, 768, 1), Picture("DP-2", 1, 1, 2)}),
      Spanned({Picture("DP-1", 3840, 2160, 42), Picture("DP-2", 1920, 1080, 42)}, 3840, 1080),
      Entry({Picture("Dell Inc. U2720Q 50%", 3840, 2160, 7)}),
      Entry({Picture("line\nbreak\r\t", 640, 480, 8)}),
      Entry({Picture(AllBytesFrom(0x80), 100, 100, 9)}),
      Entry({Picture(std::string("\0nul\0", 5), 10, 10, 10)}),
      Entry({Picture("", 800, 600, 11), Picture("%", 800, 600, 12), Picture("%25", 1, 2, 13)}),
      Entry({Picture(AllBytesFrom(0), 5, 5, 14)}),
      Entry({Picture("-", INT32_MIN, INT32_MAX, UINT64_MAX)}, 255, 0, 255),
      Spanned({}, 0, -1),
      Entry({}, 0, 0, 0),
  };
  return entries;
}

// Every entry comes back exactly, as one line with one '\n' at its end, and
// through a file written and read again.
TEST(HistoryLines, EntriesComeBackAsTheyWere) {
  TScratchFolder scratch;
  THistory written(scratch.Path("history"));
  for (const THistoryEntry &entry : OddEntries()) {
    const std::string line = FormatHistoryLine(entry);
    ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
    const std::optional<THistoryEntry> parsed = ParseHistoryLine(WithoutNewline(line));
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(*parsed, entry) << line;
    written.Append(entry);
  }
  const THistory read(scratch.Path("history"));
  ASSERT_EQ(read.Size(), OddEntries().size());
  for (size_t i = 0; i < read.Size(); ++i) EXPECT_EQ(read.At(i), OddEntries()[i]) << i;
  EXPECT_THROW(read.At(read.Size()), std::out_of_range);

  // An unspanned change has no layout to keep.
  THistoryEntry unspanned = Numbered(1);
  unspanned.LayoutWidth = 5;
  EXPECT_EQ(ParseHistoryLine(WithoutNewline(FormatHistoryLine(unspanned))), Numbered(1));
}

// The written form is fixed: lines as the form describes them (their checks
// made by zlib's crc32) read as these entries, and the entries write as them.
TEST(HistoryLines, WrittenFormIsTheDocumentedOne) {
  const struct {
    std::string Line;
    THistoryEntry Entry;
  } cases[] = {
      {"v1 15 20 2 - DP-1 1920x1080 17761042311384069631 91a7f983",
       Entry({Picture("DP-1", 1920, 1080, 17761042311384069631u)})},
      {"v1 15 20 2 3840x1080 DP-1 1920x1080 42 HDMI%20A 1920x1080 42 c6a9edc1",
       Spanned({Picture("DP-1", 1920, 1080, 42), Picture("HDMI A", 1920, 1080, 42)}, 3840, 1080)},
      {"v1 3 9 255 - % 1x1 0 100%25%0A%FF%80 -5x16384 18446744073709551615 4137de0d",
       Entry({Picture("", 1, 1, 0), Picture("100%\n\xFF\x80", -5, 16384, UINT64_MAX)}, 3, 9, 255)},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Sealed(c.Line.substr(0, c.Line.size() - 9)), c.Line);
    EXPECT_EQ(ParseHistoryLine(c.Line), c.Entry) << c.Line;
    EXPECT_EQ(FormatHistoryLine(c.Entry), c.Line + "\n");
  }
}

// No cut of a line, no changed byte, no other version and no other spelling
// of an entry is taken, even with a check that matches what it says.
TEST(HistoryLines, RefusesWhatIsNotAWholeIntactEntry) {
  const std::string line = WithoutNewline(FormatHistoryLine(OddEntries()[1]));
  for (size_t length = 0; length < line.size(); ++length)
    EXPECT_FALSE(ParseHistoryLine(line.substr(0, length))) << line.substr(0, length);
  for (size_t at = 0; at < line.size(); ++at) {
    std::string changed = line;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_FALSE(ParseHistoryLine(changed)) << changed;
  }
  EXPECT_FALSE(ParseHistoryLine(line + " "));
  EXPECT_FALSE(ParseHistoryLine(line + "\n"));
  EXPECT_FALSE(ParseHistoryLine(line.substr(0, line.size() - 8) + "DEADBEEF"));

  const char *sealedBodies[] = {
      "v2 15 20 2 - DP-1 1920x1080 1",
      "V1 15 20 2 - DP-1 1920x1080 1",
      "v1 015 20 2 - DP-1 1920x1080 1",
      "v1 +15 20 2 - DP-1 1920x1080 1",
      "v1 256 20 2 - DP-1 1920x1080 1",
      "v1 -1 20 2 - DP-1 1920x1080 1",
      "v1 15 20 2 - DP-1 1920x1080 01",
      "v1 15 20 2 - DP-1 1920x1080 18446744073709551616",
      "v1 15 20 2 - DP-1 1920x1080 -1",
      "v1 15 20 2 - DP-1 -0x1080 1",
      "v1 15 20 2 - DP-1 2147483648x1 1",
      "v1 15 20 2 - DP-1 1920X1080 1",
      "v1 15 20 2 - DP-1 1920x 1",
      "v1 15 20 2 - DP-1 1920x1080x1 1",
      "v1 15 20 2 - DP%2D1 1920x1080 1",
      "v1 15 20 2 - DP%2d1 1920x1080 1",
      "v1 15 20 2 - DP%2 1920x1080 1",
      "v1 15 20 2 - %% 1920x1080 1",
      "v1 15 20 2 - %0g 1920x1080 1",
      "v1 15 20 2 - \x80 1920x1080 1",
      "v1 15 20 2 - DP-1 1920x1080",
      "v1 15 20 2 - DP-1  1920x1080 1",
      "v1 15 20 2 s DP-1 1920x1080 1",
      "v1 15 20 2 -- DP-1 1920x1080 1",
      "v1 15 20 2",
      " v1 15 20 2 - DP-1 1920x1080 1",
      "v1 15 20 2 - DP-1 1920x1080 1 extra",
  };
  for (const char *body : sealedBodies) EXPECT_FALSE(ParseHistoryLine(Sealed(body))) << body;
  EXPECT_TRUE(ParseHistoryLine(Sealed("v1 15 20 2 - DP-1 1920x1080 1")));  // the cases' own spelling
  EXPECT_TRUE(ParseHistoryLine("v1 15 20 2 - DP-1 1920x1080 17761042311384069631 91a7f983"));
  EXPECT_FALSE(ParseHistoryLine("v1 15 20 2 - DP-1 1920x1080 17761042311384069631 91A7F983"));
  EXPECT_FALSE(ParseHistoryLine("v1 15 20 2 - DP-1 1920x1080 17761042311384069631 091a7f983"));
}

// Damage anywhere in the file (a torn line, garbage, a changed check, a line
// glued after a torn one, a tail of zeros) costs only the damaged lines; an
// append after it is read back whole and the damage stays refused.
TEST(HistoryFile, DamagedLinesArePassedOver) {
  TScratchFolder scratch;
  const auto line = [](uint64_t seed) { return FormatHistoryLine(Numbered(seed)); };
  std::string changedCheck = line(3);
  changedCheck[changedCheck.size() - 2] = changedCheck[changedCheck.size() - 2] == '0' ? '1' : '0';
  const std::string torn = line(99).substr(0, 20);
  const std::string content = line(1) + "garbage \x01\xff\n" + line(2) + changedCheck + "\n\n" + torn +
                              line(4) + line(5) + line(6).substr(0, 25) + "\n" + line(7) +
                              std::string(3000, '\0');
  scratch.Write("history", content);

  THistory history(scratch.Path("history"));
  std::vector<uint64_t> seeds;
  for (size_t i = 0; i < history.Size(); ++i) seeds.push_back(history.At(i).Pictures.at(0).Seed);
  EXPECT_EQ(seeds, (std::vector<uint64_t>{1, 2, 5, 7}));

  history.Append(Numbered(8));
  EXPECT_EQ(history.At(4), Numbered(8));
  EXPECT_EQ(scratch.Read("history"), content + "\n" + line(8));
  const THistory reread(scratch.Path("history"));
  ASSERT_EQ(reread.Size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(reread.At(i), history.At(i)) << i;
}

// A last line cut short takes nothing with it; a last line whole but for its
// '\n' is kept, and the next append does not run into it.
TEST(HistoryFile, TornLastLineIsNeverGluedToTheNext) {
  TScratchFolder scratch;
  const std::string first = FormatHistoryLine(Numbered(1));
  for (const std::string &tail : {FormatHistoryLine(Numbered(2)).substr(0, 30), WithoutNewline(first)}) {
    scratch.Write("history", first + tail);
    THistory history(scratch.Path("history"));
    const size_t before = history.Size();
    history.Append(Numbered(3));
    const THistory reread(scratch.Path("history"));
    ASSERT_EQ(reread.Size(), before + 1) << tail;
    EXPECT_EQ(reread.At(0), Numbered(1));
    EXPECT_EQ(reread.At(before), Numbered(3));
    EXPECT_EQ(scratch.Read("history"), first + tail + "\n" + FormatHistoryLine(Numbered(3)));
  }
}

// A full disk: the append that does not fit fails, the file and the
// history keep what they held, also where the append would have dropped the
// oldest through a staged file; with room again, appends go on.
TEST(HistoryFile, FullDiskLeavesFileAndHistoryAsTheyWere) {
  TScratchFolder scratch;
  const TChildOutcome outcome = RunInChild([&] {
    EnterPrivateMountNamespace();
    MountTmpfs(scratch.Path(), 256 * 1024);
    const std::string path = scratch.Path("state/chromulet/history");
    THistory history(path);
    THistory bounded(scratch.Path("bounded"), 2);  // its capacity: 2 and a slack of 1
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      history.Append(Numbered(seed));
      bounded.Append(Numbered(seed));
    }
    FillUp(scratch.Path(), "filler");
    const std::string before = Snapshot(scratch.Path());
    // Longer than the room left in the file's last page, which a full tmpfs still has.
    const THistoryEntry big = Entry({Picture(std::string(3 * 4096, 'n'), 1, 1, 4)});
    std::string report = FailureOf([&] { history.Append(big); });
    report += ", " + FailureOf([&] { bounded.Append(Numbered(4)); });
    report += Snapshot(scratch.Path()) == before ? ", unchanged" : ", changed";
    report += ", " + std::to_string(history.Size()) + " " + std::to_string(bounded.Size());
    report += ", reread " + std::to_string(THistory(path).Size()) + " " +
              std::to_string(THistory(scratch.Path("bounded"), 2).Size());
    RemoveFile(scratch.Path("filler"));
    history.Append(big);
    bounded.Append(Numbered(4));
    const THistory reread(path);
    report += ", then " + std::to_string(reread.Size()) + " " + std::to_string(bounded.Size());
    report += reread.At(3) == big && reread.At(2) == Numbered(3) ? ", in order" : ", out of order";
    return report;
  });
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "write ENOSPC, write ENOSPC, unchanged, 3 3, reread 3 3, then 4 2, in order");
}

std::vector<uint64_t> Seeds(const THistory &history) {
  std::vector<uint64_t> seeds;
  for (size_t i = 0; i < history.Size(); ++i) seeds.push_back(history.At(i).Pictures.at(0).Seed);
  return seeds;
}

std::vector<uint64_t> Range(uint64_t first, uint64_t end) {
  std::vector<uint64_t> seeds;
  for (uint64_t seed = first; seed < end; ++seed) seeds.push_back(seed);
  return seeds;
}

// Past its bound and slack the history drops the oldest, keeping the newest
// in order, in the file too; a file holding more than the bound allows is
// read as its newest entries.
TEST(HistoryFile, KeepsTheNewestWithinItsBounds) {
  TScratchFolder scratch;
  const std::string path = scratch.Path("history");
  THistory history(path, 10);
  ASSERT_EQ(history.Capacity(), 11u);
  for (uint64_t seed = 0; seed < 100; ++seed) {
    history.Append(Numbered(seed));
    ASSERT_GE(history.Size(), std::min<size_t>(seed + 1, 10)) << seed;
    ASSERT_LE(history.Size(), 11u) << seed;
    ASSERT_EQ(history.At(history.Size() - 1), Numbered(seed));
  }
  const std::vector<uint64_t> newest = Range(100 - history.Size(), 100);
  EXPECT_EQ(Seeds(history), newest);
  const THistory reopened(path, 10);
  EXPECT_EQ(Seeds(reopened), newest);
  const std::string text = ReadText(path);
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), newest.size());

  THistory wide(scratch.Path("wide"));
  for (uint64_t seed = 0; seed < 30; ++seed) wide.Append(Numbered(seed));
  THistory narrow(scratch.Path("wide"), 10);
  EXPECT_EQ(Seeds(narrow), Range(19, 30));
  narrow.Append(Numbered(30));
  EXPECT_EQ(Seeds(narrow), Range(21, 31));
  EXPECT_EQ(Seeds(THistory(scratch.Path("wide"), 10)), Range(21, 31));
}

// What is not a history file fails; what is missing is an empty history
// whose folders the first append makes; a line too long is refused before
// anything is written; a file changed behind the history is not read as it.
TEST(HistoryFile, MissingUnreadableTooLongAndChanged) {
  TScratchFolder scratch;
  EXPECT_EQ(FailureOf([&] { THistory history(scratch.Path()); }), "open EISDIR");
  EXPECT_EQ(FailureOf([&] { THistory history("/dev/zero"); }), "open not-regular");
  THistory history(scratch.Path("new/state/history"));
  EXPECT_EQ(history.Size(), 0u);
  history.Append(Numbered(1));
  EXPECT_EQ(THistory(scratch.Path("new/state/history")).At(0), Numbered(1));

  const THistoryEntry tooLong = Entry({Picture(std::string(MaxHistoryLineBytes, 'x'), 1, 1, 2)});
  EXPECT_EQ(FailureOf([&] { history.Append(tooLong); }), "write EFBIG");
  EXPECT_EQ(history.Size(), 1u);
  EXPECT_EQ(ReadText(scratch.Path("new/state/history")), FormatHistoryLine(Numbered(1)));
  // Nor is such a line in the file read, however it came there.
  scratch.Write("long", WithoutNewline(FormatHistoryLine(tooLong)));
  EXPECT_EQ(THistory(scratch.Path("long")).Size(), 0u);

  ReplaceFileContents(scratch.Path("new/state/history"), FormatHistoryLine(Numbered(2)));
  EXPECT_EQ(FailureOf([&] { history.At(0); }), "read ESTALE");
}

// The form stays small: a thousand changes of one output, of realistic
// names, sizes and seeds of 20 digits, take well under 100 bytes each.
TEST(HistoryFile, OneOutputChangesTakeLittleRoom) {
  TScratchFolder scratch;
  THistory history(scratch.Path("history"));
  for (uint64_t n = 0; n < 1000; ++n)
    history.Append(Entry({Picture("HDMI-A-1", 3840, 2160, 18000000000000000000u + n * 7919)}));
  EXPECT_LT(ReadText(scratch.Path("history")).size(), 1000u * 64);
}

}  // namespace
