// The settings record and the reader of the settings file.

#include "settings/Settings.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>

#include "files/Files.h"

namespace {

constexpr int StoredValueCount = 7;
constexpr size_t MaxValueLength = 32;        // longer runs are cut, the rest is the next value
constexpr unsigned char EndOfFileMark = 26;  // Ctrl-Z ends the file wherever it stands
constexpr unsigned char LastBlankCode = 32;  // codes up to this one separate values
constexpr size_t ReadBufferSize = 4096;

constexpr uint32_t MaxHexBeforeShift = 0x0FFFFFFFu;
constexpr int64_t MaxPositive = 2147483647;
constexpr int64_t MaxNegativeMagnitude = 2147483648;

// One value as converted from its run of characters.
struct TConvertedValue {
  int32_t Value = 0;
  bool Valid = true;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits, no sign, up to 32 bits. On a fault the value is what the
// digits before the faulty character give.
TConvertedValue ConvertHex(std::string_view digits) {
  uint32_t value = 0;
  bool valid = !digits.empty();
  for (char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0 || value > MaxHexBeforeShift) {
      valid = false;
      break;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return {static_cast<int32_t>(value), valid};
}

// Decimal with an optional sign, -2147483648..2147483647. On a fault (a
// character that is no digit, or a digit that would leave the range) the value
// is what the digits before it give, without the sign.
TConvertedValue ConvertDecimal(std::string_view run) {
  bool negative = false;
  if (!run.empty() && (run.front() == '+' || run.front() == '-')) {
    negative = run.front() == '-';
    run.remove_prefix(1);
  }
  const int64_t limit = negative ? MaxNegativeMagnitude : MaxPositive;
  int64_t magnitude = 0;
  bool valid = !run.empty();
  for (char c : run) {
    if (c < '0' || c > '9' || magnitude * 10 + (c - '0') > limit) {
      valid = false;
      break;
    }
    magnitude = magnitude * 10 + (c - '0');
  }
  if (!valid) return {static_cast<int32_t>(static_cast<uint32_t>(magnitude)), false};
  return {static_cast<int32_t>(negative ? -magnitude : magnitude), true};
}

TConvertedValue ConvertRun(std::string_view run) {
  if (!run.empty() && (run.front() == '$' || run.front() == 'x' || run.front() == 'X'))
    return ConvertHex(run.substr(1));
  if (run.size() >= 2 && run[0] == '0' && (run[1] == 'x' || run[1] == 'X')) return ConvertHex(run.substr(2));
  return ConvertDecimal(run);
}

// Reads the file through a fixed buffer: memory stays bounded whatever the
// file holds, and a read failure is raised as a system error.
class TValueScanner {
 public:
  explicit TValueScanner(TReadableFile &file) : File(file) {}

  // The next value, 0 once the file has ended.
  TConvertedValue NextValue() {
    int c = Peek();
    while (c >= 0 && c <= LastBlankCode) {
      Advance();
      c = Peek();
    }
    if (c < 0) return {};
    std::string run;
    while (c > LastBlankCode && run.size() < MaxValueLength) {
      run.push_back(static_cast<char>(c));
      Advance();
      c = Peek();
    }
    return ConvertRun(run);
  }

 private:
  // The next character's code, or -1 at the end of the file.
  int Peek() {
    if (Ended) return -1;
    if (Position == Length && !Refill()) return -1;
    const auto c = static_cast<unsigned char>(Buffer[Position]);
    if (c == EndOfFileMark) {
      Ended = true;
      return -1;
    }
    return c;
  }

  void Advance() { ++Position; }

  bool Refill() {
    size_t n = 0;
    try {
      n = File.ReadSome(Buffer, sizeof Buffer);
    } catch (const TFileError &e) {
      throw std::system_error(e.Error(), std::generic_category(), "Settings file");
    }
    if (n == 0) {
      Ended = true;
      return false;
    }
    Position = 0;
    Length = n;
    return true;
  }

  TReadableFile &File;
  char Buffer[ReadBufferSize];
  size_t Position = 0;
  size_t Length = 0;
  bool Ended = false;
};

uint8_t Low8Bits(int32_t value) { return static_cast<uint8_t>(static_cast<uint32_t>(value)); }

}  // namespace

TReadSettingsResult ReadSettings(const std::string &path, TSettings &s) {
  // Any entry of that name counts, a folder or a dangling link included.
  if (!EntryExists(path)) return SettingsAbsent;

  // Only a regular file is opened: a pipe of that name cannot hold start-up,
  // nor a device feed endless input.
  std::optional<TReadableFile> file;
  try {
    file.emplace(path);
  } catch (const TFileError &) {
    return SettingsUnopenable;
  }

  // All seven values are read before any is stored: a failing read leaves the
  // record as it was.
  TValueScanner scanner(*file);
  TConvertedValue values[StoredValueCount];
  bool allValid = true;
  for (TConvertedValue &value : values) {
    value = scanner.NextValue();
    allValid = allValid && value.Valid;
  }

  s.MinSources = Low8Bits(values[0].Value);
  s.MaxSources = Low8Bits(values[1].Value);
  s.SoftnessRange = Low8Bits(values[2].Value);
  s.FrameInterval = values[3].Value;
  s.PauseInterval = values[4].Value;
  s.PlayStartSound = Low8Bits(values[5].Value);
  s.PlayFrameSound = Low8Bits(values[6].Value);
  if (!allValid) throw TSettingsInputError();
  return SettingsRead;
}
