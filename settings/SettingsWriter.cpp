// The writer of the settings file: its text form, and the file replaced
// safely through ReplaceFileContents (a failure part way never leaves a
// truncated file; a link stays a link; an unwritable target is reported before
// anything is touched).

#include <string>

#include "files/Files.h"
#include "settings/Settings.h"

namespace {

constexpr size_t FieldWidth = 3;

// Right-aligned in three characters. A value that fills the field or more is
// given one space in front, so that it never runs into the value before it.
void AppendField(std::string &text, long long value) {
  const std::string digits = std::to_string(value);
  if (digits.size() < FieldWidth)
    text.append(FieldWidth - digits.size(), ' ');
  else
    text.push_back(' ');
  text += digits;
}

}  // namespace

std::string FormatSettings(const TSettings &s) {
  std::string text;
  AppendField(text, s.MinSources);
  AppendField(text, s.MaxSources);
  AppendField(text, s.SoftnessRange);
  AppendField(text, s.FrameInterval);
  AppendField(text, s.PauseInterval);
  AppendField(text, s.PlayStartSound);
  AppendField(text, s.PlayFrameSound);
  return text;
}

TWriteSettingsResult WriteSettings(const std::string &path, const TSettings &s) {
  try {
    ReplaceFileContents(path, FormatSettings(s));
  } catch (const TFileError &e) {
    return {SettingsUnwritable, e.Operation() == TFileOperation::Create, e.Error()};
  }
  return {};
}
