// The records of the desktops' settings as the user had them; see
// DesktopSettings.h.

#include "wallpaper/desktops/DesktopSettings.h"

#include <algorithm>
#include <sstream>

#include "files/Files.h"
#include "wallpaper/Backend.h"

// Keeps one text record per desktop of the values its settings had before the program wrote its
// own, and puts them back from it. KeepUserValues merges the present settings into that record and
// has to run before the desktop is changed. RestoreKept reads the same record, hands it to the
// desktop's own putBack and deletes it once nothing is reported as missed. The file is the only
// state the two share; KeptText and KeptVariant convert between live values and its text.
const char KeptUnset[] = "unset";

namespace {

constexpr char RecordSuffix[] = ".kept-settings";
constexpr uint64_t MaxRecordBytes = 256 * 1024;

std::string RecordPath(const std::string &desktop) {
  const std::string folder = WallpaperStateFolder();
  if (folder.empty())
    throw TBackendError(
        "no folder to keep the desktop's settings in: neither XDG_STATE_HOME nor HOME is set");
  return folder + "/" + desktop + RecordSuffix;
}

std::vector<TKeptValue> ReadRecord(const std::string &path) {
  std::string text;
  try {
    text = ReadRegularTextFile(path, MaxRecordBytes);
  } catch (const TFileError &e) {
    throw TPassingFault("cannot read the kept settings " + e.Path() + ": " + FileErrorText(e.Error()));
  }
  std::vector<TKeptValue> kept;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The first two spaces split the line and the value takes the rest, further spaces included:
    // "a b 'x y'" gives place a, key b and value 'x y'. A leading space or two in a row would mean
    // an empty place or key, so such a line counts as damaged.
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || first == 0 || second == first + 1)
      throw TBackendError("the kept settings in " + path + " are damaged: " + line);
    kept.push_back(
        {line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
  }
  return kept;
}

// A place or key the record's lines can hold.
bool PlainName(const std::string &name) {
  // The cast matters where char is signed: bytes of non-ASCII UTF-8 letters would be negative
  // there and count as control characters.
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
  });
}

std::vector<TKeptValue>::iterator Find(std::vector<TKeptValue> &kept, const TSettingName &name) {
  return std::find_if(kept.begin(), kept.end(),
                      [&](const TKeptValue &k) { return k.Place == name.Place && k.Key == name.Key; });
}

}  // namespace

std::string KeptText(GVariant *value) {
  // TRUE prints type annotations, so an unsigned 5 becomes "uint32 5" and parses back to the same
  // type even when KeptVariant is given none. A string holding the word unset prints with quotes
  // and so stays distinct from KeptUnset.
  return value ? std::string(TGString(g_variant_print(value, TRUE)).get()) : std::string(KeptUnset);
}

TVariant KeptVariant(const TKeptValue &kept, const GVariantType *type, const std::string &recordPath) {
  GError *error = nullptr;
  TVariant value(g_variant_parse(type, kept.Value.c_str(), nullptr, nullptr, &error));
  if (!value) {
    // The message belongs to the error, so it is copied before g_clear_error frees it.
    const std::string why = error ? error->message : "not a value";
    g_clear_error(&error);
    throw TBackendError("the kept value of " + kept.Key + " in " + recordPath + " cannot be read: " + why);
  }
  return value;
}

void KeepUserValues(const std::string &desktop, const std::string &title,
                    const std::vector<TCurrentSetting> &settings) {
  // Every setting is checked before the record is touched, so one that cannot be kept leaves the
  // file as it was. A line break in a value would split its line when read back.
  for (const TCurrentSetting &setting : settings) {
    if (!PlainName(setting.Name.Place) || !PlainName(setting.Name.Key))
      throw TPassingFault("the desktop's setting \"" + setting.Name.Place + " " + setting.Name.Key +
                          "\" cannot be kept: its name has a space or a control character");
    if (setting.Value.find_first_of("\n\r") != std::string::npos)
      throw TPassingFault("the desktop's setting " + setting.Name.Key + " has a value of more than one line");
  }
  std::string path;
  try {
    path = RecordPath(desktop);
  } catch (const TBackendError &e) {
    // Having no state folder is raised as a passing fault here, unlike in RestoreKept, where
    // RecordPath's error goes out unchanged.
    throw TPassingFault(e.what());
  }
  std::vector<TKeptValue> kept;
  if (EntryExists(path)) kept = ReadRecord(path);
  bool changed = false;
  for (const TCurrentSetting &setting : settings) {
    const auto known = Find(kept, setting.Name);
    // With 'a' on record, a value of ours leaves 'a' there, while a user's 'b' replaces it. With
    // nothing on record, ours is entered as unset and 'b' as itself.
    if (setting.Ours) {
      if (known != kept.end()) continue;
      kept.push_back({setting.Name.Place, setting.Name.Key, KeptUnset});
    } else if (known == kept.end()) {
      kept.push_back({setting.Name.Place, setting.Name.Key, setting.Value});
    } else if (known->Value != setting.Value) {
      known->Value = setting.Value;
    } else {
      continue;
    }
    changed = true;
  }
  if (!changed) return;
  std::string text = "# " + title +
                     "'s settings as they were before chromulet-wallpaper changed them;\n"
                     "# chromulet-wallpaper --restore puts them back (\"unset\": the desktop's default).\n";
  for (const TKeptValue &k : kept) text += k.Place + " " + k.Key + " " + k.Value + "\n";
  try {
    MakeFolders(WallpaperStateFolder());
    ReplaceFileContents(path, text, TLockedFolder::Refuse);
  } catch (const TFileError &e) {
    throw TPassingFault("cannot keep the desktop's settings in " + e.Path() + ": " +
                        FileErrorText(e.Error()));
  }
}

TRestored RestoreKept(const std::string &desktop, const std::string &title, TPutBack putBack,
                      std::ostream &out) {
  // This stands outside the try, so a missing state folder raises to the caller instead of
  // returning Failed.
  const std::string path = RecordPath(desktop);
  if (!EntryExists(path)) return TRestored::NothingKept;
  try {
    const std::vector<TKeptValue> kept = ReadRecord(path);
    const std::vector<std::string> missed = putBack(kept, path);
    if (!missed.empty()) {
      std::string names;
      for (const std::string &name : missed) names += (names.empty() ? "" : ", ") + name;
      throw TBackendError("did not take (" + names + ")");
    }
    // Removal comes after putBack's check, so a failure up to here leaves the record for another
    // --restore.
    RemoveFile(path);
    out << ProgramName << ": put back " << title << "'s background settings (" << kept.size()
        << (kept.size() == 1 ? " setting" : " settings") << ")\n";
    return TRestored::PutBack;
  } catch (const TFileError &e) {
    // ReadRecord turns its own TFileError into TPassingFault, so a failed read does not end in
    // this message about removal.
    TellUser("cannot remove the kept settings " + e.Path() + ": " + FileErrorText(e.Error()));
  } catch (const std::runtime_error &e) {
    TellUser(title + "'s background settings were not put back: " + e.what() + "; they stay kept in " + path);
  }
  return TRestored::Failed;
}
