// The records of the desktops' settings as the user had them; see
// DesktopSettings.h.

#include "wallpaper/DesktopSettings.h"

#include <algorithm>
#include <sstream>

#include "files/Files.h"
#include "wallpaper/Backend.h"

// Keeps a text record of settings for each desktop and plays it back. KeepUserValues loads the
// record if there is one, adds what is missing through the caller's `current`, and replaces the
// whole file; RestoreDesktopSettings walks the registered restorers, hands each its parsed record,
// and deletes the file once the restorer has returned. The list of restorers is the one piece of
// shared state, filled by TRestorerEntry constructors.
const char KeptUnset[] = "unset";

namespace {

constexpr char ProgramName[] = "chromulet-wallpaper";
constexpr char RecordSuffix[] = ".kept-settings";
constexpr uint64_t MaxRecordBytes = 256 * 1024;

// A static inside the function is built at the first call, so a TRestorerEntry in another source
// file can register during start-up whatever order the files are initialised in.
std::vector<TRestorer> &Restorers() {
  static std::vector<TRestorer> restorers;
  return restorers;
}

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
    throw TBackendError("cannot read the kept settings " + e.Path() + ": " + FileErrorText(e.Error()));
  }
  std::vector<TKeptValue> kept;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first two spaces divide the line, so a value may hold spaces itself: "a b 'x y'"
    // splits at 1 and 3 and leaves 'x y' as the value.
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    // An empty place or key is refused, as is a line with fewer than two spaces; an empty value
    // gets through.
    if (second == std::string::npos || first == 0 || second == first + 1)
      throw TBackendError("the kept settings in " + path + " are damaged: " + line);
    kept.push_back(
        {line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
  }
  return kept;
}

bool Kept(const std::vector<TKeptValue> &kept, const TSettingName &name) {
  return std::any_of(kept.begin(), kept.end(),
                     [&](const TKeptValue &k) { return k.Place == name.Place && k.Key == name.Key; });
}

}  // namespace

TRestorerEntry::TRestorerEntry(const TRestorer &restorer) { Restorers().push_back(restorer); }

std::string KeptText(GVariant *value) {
  // TRUE adds type annotations where the text alone would be ambiguous, such as "uint32 5", so
  // that parsing without a given type yields the same type again.
  return value ? std::string(TGString(g_variant_print(value, TRUE)).get()) : std::string(KeptUnset);
}

TVariant KeptVariant(const TKeptValue &kept, const GVariantType *type, const std::string &recordPath) {
  GError *error = nullptr;
  // With no end pointer passed, GLib treats anything but white space after the value as an error.
  TVariant value(g_variant_parse(type, kept.Value.c_str(), nullptr, nullptr, &error));
  if (!value) {
    // The message is copied first, because clearing the error frees it.
    const std::string why = error ? error->message : "not a value";
    g_clear_error(&error);
    throw TBackendError("the kept value of " + kept.Key + " in " + recordPath + " cannot be read: " + why);
  }
  return value;
}

void KeepUserValues(const std::string &desktop, const std::string &title,
                    const std::vector<TSettingName> &settings,
                    const std::function<std::string(const TSettingName &)> &current) {
  const std::string path = RecordPath(desktop);
  std::vector<TKeptValue> kept;
  if (EntryExists(path)) kept = ReadRecord(path);
  bool added = false;
  for (const TSettingName &name : settings) {
    // A kept value is not read again: by now the setting may hold what this program wrote. Values
    // added in this loop count too, so a name listed twice is kept once.
    if (Kept(kept, name)) continue;
    const std::string value = current(name);
    // The record has one line per setting; a line break would make the rest of the value read as
    // another entry.
    if (value.find('\n') != std::string::npos)
      throw TBackendError("the desktop's setting " + name.Key + " has a value of more than one line");
    kept.push_back({name.Place, name.Key, value});
    added = true;
  }
  if (!added) return;
  std::string text = "# " + title +
                     "'s settings as they were before chromulet-wallpaper changed them;\n"
                     "# chromulet-wallpaper --restore puts them back (\"unset\": the desktop's default).\n";
  for (const TKeptValue &k : kept) text += k.Place + " " + k.Key + " " + k.Value + "\n";
  try {
    MakeFolders(WallpaperStateFolder());
    ReplaceFileContents(path, text, TLockedFolder::Refuse);
  } catch (const TFileError &e) {
    throw TBackendError("cannot keep the desktop's settings in " + e.Path() + ": " +
                        FileErrorText(e.Error()));
  }
}

void RestoreDesktopSettings(std::ostream &out) {
  bool any = false;
  for (const TRestorer &restorer : Restorers()) {
    const std::string path = RecordPath(restorer.Desktop);
    if (!EntryExists(path)) continue;
    const std::vector<TKeptValue> kept = ReadRecord(path);
    // The record goes only after its restorer has returned. If that throws, the file stays for
    // another try, while desktops earlier in the list are already done.
    restorer.Restore(kept, path);
    try {
      RemoveFile(path);
    } catch (const TFileError &e) {
      throw TBackendError("cannot remove the kept settings " + e.Path() + ": " + FileErrorText(e.Error()));
    }
    out << ProgramName << ": put back " << restorer.Title << "'s background settings (" << kept.size()
        << (kept.size() == 1 ? " setting" : " settings") << ")\n";
    any = true;
  }
  if (!any) out << ProgramName << ": no desktop settings were kept; nothing to put back\n";
}
