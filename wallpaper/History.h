#pragma once
// The history of the pictures chromulet-wallpaper has shown: one entry for
// every change, kept in a text file of one line an entry, so that the program
// can step back through it and make each picture again exactly. A picture is
// determined by its seed, the three values its set was drawn with and its
// size (or, spanned, the layout's size), and that is what an entry holds.
//
// The file, oldest first, one entry a line:
//
//   v1 MIN MAX SOFT LAYOUT [NAME WxH SEED]... CHECK
//
// - v1: the version of the line's form; a line of any other version is
//   passed over.
// - MIN MAX SOFT: MinSources, MaxSources and SoftnessRange, decimal 0..255.
// - LAYOUT: "-" for pictures of their own, or WxH, the layout the one set
//   was drawn over, for spanned pictures. An unspanned entry has no layout:
//   its LayoutWidth and LayoutHeight are not kept (they read back as 0).
// - then, for each output in the entry's order, its name, its pixels WxH and
//   its seed (spanned: the change's one seed, written for each output).
// - CHECK: the CRC-32 (IEEE 802.3, as zlib's crc32) of every byte of the
//   line before the space that precedes it, as 8 lowercase hex digits.
//
// Fields are separated by one space. Numbers are decimal without leading
// zeros or a plus sign (sizes are int32 and may carry a '-'; seeds are
// uint64). A name is written byte for byte where the byte is printable ASCII
// other than '%' (0x21..0x7E); every other byte, the space, '%', control
// bytes and 0x80..0xFF, as %XX with two uppercase hex digits; the empty name
// as a lone "%". Each entry has one written form only: any other spelling of
// it (a lowercase escape, an escaped letter, a leading zero) is refused, so
// that a line read back is exactly the line written.
//
// For example, one output, then two outputs spanned over a 3840x1080 layout:
//
//   v1 15 20 2 - DP-1 1920x1080 17761042311384069631 91a7f983
//   v1 15 20 2 3840x1080 DP-1 1920x1080 42 HDMI%20A 1920x1080 42 c6a9edc1
//
// A line that is not a whole, intact entry (cut short by a crash, garbled,
// torn and glued to the next) fails its check or its form and is passed over
// when the file is read; everything intact is kept.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One output's picture in a change.
struct THistoryPicture {
  std::string Output;             // the output's name as the display gives it: any bytes
  int32_t Width = 0, Height = 0;  // its pixels
  uint64_t Seed = 0;              // spanned: the one seed of the change
  bool operator==(const THistoryPicture &) const = default;
};

// One change: what every output showed after it.
struct THistoryEntry {
  uint8_t MinSources = 0, MaxSources = 0, SoftnessRange = 0;  // the values the sets were drawn with
  bool Spanned = false;
  int32_t LayoutWidth = 0, LayoutHeight = 0;  // spanned: the layout the one set was drawn over
  std::vector<THistoryPicture> Pictures;      // by output
  bool operator==(const THistoryEntry &) const = default;
};

// The longest line the history keeps, its '\n' included: far beyond any
// real change (an output's line is about 50 bytes), so that reading a damaged
// file never holds more than this of one line.
constexpr size_t MaxHistoryLineBytes = 1024 * 1024;

// The entry as one line of the history file, '\n' included.
std::string FormatHistoryLine(const THistoryEntry &entry);
// The entry of one line (without its '\n'); nothing for a line that is not a
// whole, intact entry in the form above, or that is longer than
// MaxHistoryLineBytes with its '\n'.
std::optional<THistoryEntry> ParseHistoryLine(std::string_view line);

constexpr size_t DefaultMaxHistoryEntries = 100000;

// The history kept in one file. It keeps in memory only where each intact
// line lies in the file (16 bytes an entry) and reads an entry from the file
// when it is asked for.
class THistory {
 public:
  // Reads the history kept at `path` (none there: empty). Lines that are
  // damaged are passed over; everything intact is kept. A file that cannot
  // be read at all (a folder, no permission, a failing disk) is a TFileError.
  // A maxEntries of 0 counts as 1.
  explicit THistory(std::string path, size_t maxEntries = DefaultMaxHistoryEntries);

  size_t Size() const { return Lines.size(); }
  // The entry at `index`, 0 the oldest, read from the file. Raises
  // std::out_of_range past the end, TFileError where the file cannot be read
  // or no longer holds that line as it was (changed behind this object:
  // ESTALE).
  THistoryEntry At(size_t index) const;

  // Adds a change at the end, as one whole line appended to the file (its
  // folder made where it is missing). A crash, a full disk or a failing write
  // never damages what the file held, and a line torn by an earlier failure
  // is never glued to this one. Past maxEntries and a slack of a tenth more,
  // the newest maxEntries are written to a staged file renamed over the old
  // one, the oldest dropped. A failure is a TFileError and leaves both the
  // file and this object as they were (the entry not added); an entry whose
  // line would be longer than MaxHistoryLineBytes is refused so (Write,
  // EFBIG) before anything is written, and a rewrite that finds the file
  // changed behind this object is refused as At refuses it (Read, ESTALE).
  void Append(const THistoryEntry &entry);

  // The most entries the history holds: maxEntries and its slack.
  size_t Capacity() const { return MaxEntries + Slack; }

 private:
  // Where an intact line lies in the file, '\n' left out, and its check, to
  // see that it is still there when it is read again.
  struct TLine {
    uint64_t Offset = 0;
    uint32_t Length = 0;
    uint32_t Check = 0;
  };
  void Read();
  void Keep(std::string_view line, uint64_t offset);
  void Rewrite(const std::string &newLine);

  std::string Path;
  size_t MaxEntries;
  size_t Slack;
  std::vector<TLine> Lines;
};
