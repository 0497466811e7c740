// The history of the pictures shown: its line form, and the file of lines.

#include "wallpaper/History.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "files/Files.h"

namespace {

constexpr std::string_view Version = "v1";
constexpr char Separator = ' ';
constexpr char Escape = '%';
constexpr char SizeMark = 'x';
constexpr std::string_view NoLayout = "-";
constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr size_t CheckDigits = 8;
constexpr size_t ReadChunkBytes = 64 * 1024;
constexpr unsigned char FirstPlain = 0x21, LastPlain = 0x7E;  // printable ASCII but the space

// --- The check: CRC-32 (IEEE 802.3, reflected, polynomial 0xEDB88320) ------

constexpr std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> Crc = CrcTable();

uint32_t Crc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char byte : bytes) c = Crc[(c ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// --- Writing a line ---------------------------------------------------------

bool Plain(unsigned char byte) { return byte >= FirstPlain && byte <= LastPlain && byte != Escape; }

void AppendName(std::string &line, std::string_view name) {
  if (name.empty()) line += Escape;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (Plain(byte)) {
      line += c;
    } else {
      line += Escape;
      line += HexDigits[byte >> 4];
      line += HexDigits[byte & 0xFu];
    }
  }
}

void AppendSize(std::string &line, int32_t width, int32_t height) {
  line += std::to_string(width);
  line += SizeMark;
  line += std::to_string(height);
}

void AppendCheck(std::string &line, uint32_t check) {
  char digits[CheckDigits];
  for (size_t i = 0; i < CheckDigits; ++i) digits[i] = "0123456789abcdef"[(check >> (28 - 4 * i)) & 0xFu];
  line.append(digits, CheckDigits);
}

// --- Reading a line ---------------------------------------------------------

// The fields of a line one by one; nothing for an empty field (two spaces
// running, a space at either end) or past the last.
class TFields {
 public:
  explicit TFields(std::string_view text) : Rest(text) {}
  bool AtEnd() const { return Done; }
  std::optional<std::string_view> Next() {
    if (Done) return std::nullopt;
    const size_t end = Rest.find(Separator);
    const std::string_view field = Rest.substr(0, end);
    Done = end == std::string_view::npos;
    Rest = Done ? std::string_view() : Rest.substr(end + 1);
    if (field.empty()) return std::nullopt;
    return field;
  }

 private:
  std::string_view Rest;
  bool Done = false;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number in its one written form: decimal digits without a leading zero,
// a '-' before them only for a signed type and never before 0.
template <class T>
std::optional<T> ParseNumber(std::optional<std::string_view> field) {
  if (!field) return std::nullopt;
  const std::string_view text = *field;
  const bool negative = std::is_signed_v<T> && !text.empty() && text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) return std::nullopt;
  if (digits.front() == '0' && (digits.size() > 1 || negative)) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct TSize {
  int32_t Width = 0, Height = 0;
};

std::optional<TSize> ParseSize(std::optional<std::string_view> field) {
  if (!field) return std::nullopt;
  const size_t mark = field->find(SizeMark);
  if (mark == std::string_view::npos) return std::nullopt;
  const std::optional<int32_t> width = ParseNumber<int32_t>(field->substr(0, mark));
  const std::optional<int32_t> height = ParseNumber<int32_t>(field->substr(mark + 1));
  if (!width || !height) return std::nullopt;
  return TSize{*width, *height};
}

int HexValue(char c) {
  const char *digit = std::strchr(HexDigits, c);
  return c != '\0' && digit != nullptr ? static_cast<int>(digit - HexDigits) : -1;
}

// A name in its one written form: an escape only for a byte that is not
// plain, in uppercase hex; the lone escape mark for the empty name.
std::optional<std::string> ParseName(std::optional<std::string_view> field) {
  if (!field) return std::nullopt;
  const std::string_view text = *field;
  if (text.size() == 1 && text.front() == Escape) return std::string();
  std::string name;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != Escape) {
      if (!Plain(static_cast<unsigned char>(text[i]))) return std::nullopt;
      name += text[i];
      continue;
    }
    if (text.size() - i < 3) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0 || Plain(static_cast<unsigned char>(high * 16 + low))) return std::nullopt;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return name;
}

std::optional<uint32_t> ParseCheck(std::string_view text) {
  if (text.size() != CheckDigits) return std::nullopt;
  uint32_t check = 0;
  for (const char c : text) {
    if (!IsDigit(c) && (c < 'a' || c > 'f')) return std::nullopt;
    check = check << 4 | static_cast<uint32_t>(IsDigit(c) ? c - '0' : c - 'a' + 10);
  }
  return check;
}

// The version, the three values and the layout.
bool ParseHead(TFields &fields, THistoryEntry &entry) {
  if (fields.Next() != Version) return false;
  const std::optional<uint8_t> min = ParseNumber<uint8_t>(fields.Next());
  const std::optional<uint8_t> max = ParseNumber<uint8_t>(fields.Next());
  const std::optional<uint8_t> softness = ParseNumber<uint8_t>(fields.Next());
  const std::optional<std::string_view> layout = fields.Next();
  if (!min || !max || !softness || !layout) return false;
  entry.MinSources = *min;
  entry.MaxSources = *max;
  entry.SoftnessRange = *softness;
  entry.Spanned = *layout != NoLayout;
  if (!entry.Spanned) return true;
  const std::optional<TSize> size = ParseSize(layout);
  if (!size) return false;
  entry.LayoutWidth = size->Width;
  entry.LayoutHeight = size->Height;
  return true;
}

std::optional<THistoryPicture> ParsePicture(TFields &fields) {
  std::optional<std::string> name = ParseName(fields.Next());
  const std::optional<TSize> size = ParseSize(fields.Next());
  const std::optional<uint64_t> seed = ParseNumber<uint64_t>(fields.Next());
  if (!name || !size || !seed) return std::nullopt;
  return THistoryPicture{std::move(*name), size->Width, size->Height, *seed};
}

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string FormatHistoryLine(const THistoryEntry &entry) {
  std::string line(Version);
  for (const uint8_t value : {entry.MinSources, entry.MaxSources, entry.SoftnessRange}) {
    line += Separator;
    line += std::to_string(value);
  }
  line += Separator;
  if (entry.Spanned)
    AppendSize(line, entry.LayoutWidth, entry.LayoutHeight);
  else
    line += NoLayout;
  for (const THistoryPicture &picture : entry.Pictures) {
    line += Separator;
    AppendName(line, picture.Output);
    line += Separator;
    AppendSize(line, picture.Width, picture.Height);
    line += Separator;
    line += std::to_string(picture.Seed);
  }
  const uint32_t check = Crc32(line);
  line += Separator;
  AppendCheck(line, check);
  line += '\n';
  return line;
}

// The fields are read before the check is taken, so that a fuzzer reaches
// every part of the reader without having to find a matching check.
std::optional<THistoryEntry> ParseHistoryLine(std::string_view line) {
  if (line.size() >= MaxHistoryLineBytes) return std::nullopt;
  const size_t last = line.rfind(Separator);
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view body = line.substr(0, last);
  TFields fields(body);
  THistoryEntry entry;
  if (!ParseHead(fields, entry)) return std::nullopt;
  while (!fields.AtEnd()) {
    std::optional<THistoryPicture> picture = ParsePicture(fields);
    if (!picture) return std::nullopt;
    entry.Pictures.push_back(std::move(*picture));
  }
  if (ParseCheck(line.substr(last + 1)) != Crc32(body)) return std::nullopt;
  return entry;
}

// --- The file ---------------------------------------------------------------

THistory::THistory(std::string path, size_t maxEntries)
    : Path(std::move(path)),
      MaxEntries(std::max<size_t>(maxEntries, 1)),
      Slack(std::max<size_t>(MaxEntries / 10, 1)) {
  Read();
}

// The file is read a chunk at a time, holding one line at most: a line
// running past the longest kept is passed over to its end unread.
void THistory::Read() {
  std::optional<TReadableFile> file;
  try {
    file.emplace(Path);
  } catch (const TFileError &e) {
    if (e.Error() == ENOENT) return;
    throw;
  }
  std::vector<char> chunk(ReadChunkBytes);
  std::string line;
  bool overlong = false;
  uint64_t offset = 0, lineStart = 0;
  while (const size_t got = file->ReadSome(chunk.data(), chunk.size())) {
    for (size_t begin = 0; begin < got;) {
      const void *found = std::memchr(chunk.data() + begin, '\n', got - begin);
      const size_t stop =
          found != nullptr ? static_cast<size_t>(static_cast<const char *>(found) - chunk.data()) : got;
      overlong = overlong || line.size() + (stop - begin) >= MaxHistoryLineBytes;
      if (!overlong) line.append(chunk.data() + begin, stop - begin);
      if (found != nullptr) {
        if (!overlong) Keep(line, lineStart);
        line.clear();
        overlong = false;
        lineStart = offset + stop + 1;
      }
      begin = stop + 1;
    }
    offset += got;
  }
  // A last line without its '\n' is kept where it is whole and intact.
  if (!overlong && !line.empty()) Keep(line, lineStart);
  if (Lines.size() > Capacity()) Lines.erase(Lines.begin(), Lines.end() - static_cast<ptrdiff_t>(Capacity()));
}

void THistory::Keep(std::string_view line, uint64_t offset) {
  if (ParseHistoryLine(line)) Lines.push_back(TLine{offset, static_cast<uint32_t>(line.size()), Crc32(line)});
}

THistoryEntry THistory::At(size_t index) const {
  if (index >= Lines.size())
    throw std::out_of_range("history entry " + std::to_string(index) + " of " + std::to_string(Lines.size()));
  const TLine &spot = Lines[index];
  const std::string line = ReadFileRange(Path, spot.Offset, spot.Length);
  std::optional<THistoryEntry> entry;
  if (line.size() == spot.Length && Crc32(line) == spot.Check) entry = ParseHistoryLine(line);
  if (!entry) throw TFileError(TFileOperation::Read, Path, ESTALE);
  return std::move(*entry);
}

void THistory::Append(const THistoryEntry &entry) {
  const std::string line = FormatHistoryLine(entry);
  if (line.size() > MaxHistoryLineBytes) throw TFileError(TFileOperation::Write, Path, EFBIG);
  if (const std::string folder = FolderOf(Path); !folder.empty()) MakeFolders(folder);
  if (Lines.size() + 1 > Capacity()) return Rewrite(line);
  Lines.reserve(Lines.size() + 1);  // nothing left to fail once the line is in the file
  const uint64_t offset = AppendLine(Path, line);
  const std::string_view written(line.data(), line.size() - 1);
  Lines.push_back(TLine{offset, static_cast<uint32_t>(written.size()), Crc32(written)});
}

// The newest lines but one, read from the file in one range and moved
// together in place (damaged lines between them left out), and the new line
// after them, staged and renamed over the file.
void THistory::Rewrite(const std::string &newLine) {
  const size_t first = Lines.size() - (MaxEntries - 1);
  const uint64_t from = first < Lines.size() ? Lines[first].Offset : 0;
  const uint64_t to = first < Lines.size() ? Lines.back().Offset + Lines.back().Length : 0;
  std::string text = ReadFileRange(Path, from, static_cast<size_t>(to - from));
  std::vector<TLine> kept;
  kept.reserve(Capacity());
  size_t end = 0;
  for (size_t i = first; i < Lines.size(); ++i) {
    const TLine &spot = Lines[i];
    const size_t at = static_cast<size_t>(spot.Offset - from);
    if (at + spot.Length > text.size() || Crc32(std::string_view(text).substr(at, spot.Length)) != spot.Check)
      throw TFileError(TFileOperation::Read, Path, ESTALE);
    std::memmove(text.data() + end, text.data() + at, spot.Length);
    kept.push_back(TLine{end, spot.Length, spot.Check});
    end += spot.Length;
    if (end < text.size())
      text[end] = '\n';
    else
      text += '\n';  // the last line, which the range ends with
    ++end;
  }
  text.resize(end);
  const std::string_view written(newLine.data(), newLine.size() - 1);
  kept.push_back(TLine{end, static_cast<uint32_t>(written.size()), Crc32(written)});
  text += newLine;
  TStagedFile staged(Path);
  staged.Write(text);
  staged.Commit();
  Lines = std::move(kept);
}
