// The back ends of the desktops that take their background picture from
// GSettings: "gnome", "cinnamon" and "mate". Each picture is written as a
// file (DesktopPictures) and named to the desktop in its settings, which the
// desktop watches; it scales the picture to its monitors itself. See
// DesktopSettings.h for what is kept and put back.
//
// Every key of a picture goes in one change set, so that the desktop
// decodes each picture once. GNOME Shell (and Cinnamon's, its kin) keeps
// each picture it decoded until its JavaScript garbage collector runs, so
// new pictures come no faster than MinimumGapSeconds apart there.
//
// Where GNOME Shell runs this program's extension (ShellExtension.h), or has
// it and lets it be turned on, the shell is handed each monitor's picture at
// the monitor's own pixels through it instead, and GNOME's background
// settings stay the user's: ones that still name a picture of ours (handed
// before the extension ran) get the user's kept values back.

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wallpaper/Backend.h"
#include "wallpaper/desktops/DesktopPictures.h"
#include "wallpaper/desktops/DesktopSettings.h"
#include "wallpaper/desktops/DisplayConfig.h"
#include "wallpaper/desktops/PictureFileDesktop.h"
#include "wallpaper/desktops/SessionBus.h"
#include "wallpaper/desktops/ShellExtension.h"
#include "wallpaper/x11/XOutputs.h"

namespace {

// Through the settings, the pictures kept: the one shown and the one before
// it, which a desktop fading from it may still read.
constexpr size_t KeptPictures = 2;
// The shortest time between two pictures on a shell that frees the pictures
// it decoded only when its garbage collector runs; and through the
// extension, which frees each at once.
constexpr double ShellGapSeconds = 15;
constexpr double ExtensionGapSeconds = 1;

// How the desktop is told of a picture: the key's value is its file:// URI
// or its path.
enum class TValueKind { Uri, Path, Options };

struct TKeyOfDesktop {
  const char *Schema;
  const char *Key;
  TValueKind Kind;
  bool LockScreenOnly = false;
};

// Where the desktop's monitors come from.
enum class TMonitorSource { MutterThenX, X };

struct TDesktop {
  const char *Name;   // the back end's name, and the record's file name
  const char *Title;  // as people call it
  TMonitorSource Monitors;
  double MinimumGapSeconds;
  std::vector<TKeyOfDesktop> Keys;
  bool ShellExtension = false;  // its shell may run this program's extension
};

const TDesktop Desktops[] = {
    {"gnome",
     "GNOME",
     TMonitorSource::MutterThenX,
     ShellGapSeconds,
     {{"org.gnome.desktop.background", "picture-uri", TValueKind::Uri},
      {"org.gnome.desktop.background", "picture-uri-dark", TValueKind::Uri},
      {"org.gnome.desktop.background", "picture-options", TValueKind::Options},
      {"org.gnome.desktop.screensaver", "picture-uri", TValueKind::Uri, true}},
     true},
    {"cinnamon",
     "Cinnamon",
     TMonitorSource::X,
     ShellGapSeconds,
     {{"org.cinnamon.desktop.background", "picture-uri", TValueKind::Uri},
      {"org.cinnamon.desktop.background", "picture-options", TValueKind::Options}}},
    {"mate",
     "MATE",
     TMonitorSource::X,
     0,
     {{"org.mate.background", "picture-filename", TValueKind::Path},
      {"org.mate.background", "picture-options", TValueKind::Options}}},
};

using TSettingsObject = std::unique_ptr<GSettings, TObjectUnref>;
struct TSchemaUnref {
  void operator()(GSettingsSchema *s) const { g_settings_schema_unref(s); }
};
using TSchema = std::unique_ptr<GSettingsSchema, TSchemaUnref>;
struct TSchemaKeyUnref {
  void operator()(GSettingsSchemaKey *k) const { g_settings_schema_key_unref(k); }
};
using TSchemaKey = std::unique_ptr<GSettingsSchemaKey, TSchemaKeyUnref>;

// The settings of each schema a desktop's keys lie in, checked to be
// installed with those keys.
class TSchemas {
 public:
  TSchemas(const TDesktop &desktop, const std::vector<TKeyOfDesktop> &keys) {
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    for (const TKeyOfDesktop &key : keys) {
      if (Settings.count(key.Schema)) continue;
      TSchema schema(source ? g_settings_schema_source_lookup(source, key.Schema, TRUE) : nullptr);
      if (!schema)
        throw TBackendError(std::string("the settings of ") + desktop.Title +
                            "'s background are not installed " + "here (no GSettings schema " + key.Schema +
                            ")");
      for (const TKeyOfDesktop &other : keys)
        if (std::string(other.Schema) == key.Schema && !g_settings_schema_has_key(schema.get(), other.Key))
          throw TBackendError(std::string("the GSettings schema ") + key.Schema +
                              " installed here has no key " + other.Key);
      // Delayed: what is set goes to the desktop as one change set, at Apply.
      TSettingsObject settings(g_settings_new_full(schema.get(), nullptr, nullptr));
      g_settings_delay(settings.get());
      Settings.emplace(key.Schema, std::move(settings));
    }
  }
  GSettings *Of(const char *schema) const { return Settings.at(schema).get(); }
  // Sends what was set and waits until the desktop's settings have it, or
  // have refused it.
  void Apply() const {
    for (const auto &[name, settings] : Settings) g_settings_apply(settings.get());
    g_settings_sync();
  }

 private:
  std::map<std::string, TSettingsObject> Settings;
};

std::vector<TKeyOfDesktop> KeysWritten(const TDesktop &desktop, bool lockScreen) {
  std::vector<TKeyOfDesktop> keys;
  for (const TKeyOfDesktop &key : desktop.Keys)
    if (!key.LockScreenOnly || lockScreen) keys.push_back(key);
  return keys;
}

// A key's value as the user set it, or nothing where the user never did.
TVariant UserValue(const TSchemas &schemas, const TKeyOfDesktop &key) {
  return TVariant(g_settings_get_user_value(schemas.Of(key.Schema), key.Key));
}

bool NamesOurPictureValue(GVariant *value) {
  return value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) &&
         ::NamesOurPicture(std::string(g_variant_get_string(value, nullptr)));
}

bool IsPicture(const TKeyOfDesktop &key) { return key.Kind != TValueKind::Options; }

void CheckWritable(const TSchemas &schemas, const TKeyOfDesktop &key) {
  if (!g_settings_is_writable(schemas.Of(key.Schema), key.Key))
    throw TBackendError(std::string("the desktop's setting ") + key.Schema + " " + key.Key +
                        " cannot be changed (it is locked)");
}

class TGSettingsDesktop : public TPictureFileDesktop {
 public:
  TGSettingsDesktop(const TDesktop &desktop, TPictureMaker &pictures, const TBackendSettings &settings,
                    TPutBack putBack)
      : TPictureFileDesktop(desktop.Name, desktop.Title, pictures),
        Desktop(desktop),
        PutBack(putBack),
        FadeSeconds(settings.FadeSeconds),
        Keys(KeysWritten(desktop, settings.LockScreen)),
        Schemas(desktop, Keys) {
    for (const TKeyOfDesktop &key : Keys) {
      if (key.Kind == TValueKind::Path) CheckFolderNameable(Files.Folder(), Desktop.Title);
      CheckWritable(Schemas, key);
    }
  }

  double MinimumSecondsBetweenPictures() const override {
    return ThroughExtension ? ExtensionGapSeconds : Desktop.MinimumGapSeconds;
  }

 private:
  // Through the extension, each monitor's picture at its own pixels, or its
  // part of the layout's picture; through the settings one picture, of the
  // largest monitor or of the layout.
  TPictureRequest Request() override {
    ThroughExtension = Desktop.ShellExtension && (Extension.Running() || Extension.TurnOnOnce());
    if (!ThroughExtension) {
      GaveBack = false;
      return {{DesktopPictureGeometry(Monitors(), Pictures.Spanning(), Desktop.Name)}, KeptPictures};
    }
    std::string problem;
    const std::optional<std::vector<TOutputGeometry>> monitors = AskDisplayConfig(problem);
    if (!monitors)
      throw TPassingFault("GNOME's display configuration (org.gnome.Mutter.DisplayConfig) did not answer (" +
                          problem + ")");
    // The shell holds what it read: only the files of the pictures shown stay.
    return {*monitors, monitors->size()};
  }

  // The keys as the user has them now. A picture key is ours where it names
  // one of our pictures; the picture options go with the schema's first
  // picture key. Through the extension none is written.
  std::vector<TCurrentSetting> CurrentSettings() override {
    if (ThroughExtension) return {};
    return UserSettings();
  }

  void Hand(const std::vector<TPicture> &pictures, const std::vector<std::string> &paths) override {
    if (!ThroughExtension) return NameInSettings(paths.front());
    std::vector<std::pair<std::string, std::string>> handed;
    for (size_t i = 0; i < pictures.size(); ++i)
      // A mirrored logical monitor is named by its connectors, "DP-1+DP-2": any one names it.
      handed.emplace_back(pictures[i].Output.substr(0, pictures[i].Output.find('+')), paths[i]);
    Extension.Show(handed, FadeSeconds);
    GiveBackUserSettings();
  }

  std::vector<TCurrentSetting> UserSettings() const {
    std::map<std::string, bool> picturesOurs;
    std::vector<TCurrentSetting> settings;
    for (const TKeyOfDesktop &key : Keys) {
      const TVariant value = UserValue(Schemas, key);
      bool ours = false;
      if (IsPicture(key)) {
        ours = NamesOurPictureValue(value.get());
        if (!key.LockScreenOnly) picturesOurs.emplace(key.Schema, ours);
      }
      settings.push_back({{key.Schema, key.Key}, KeptText(value.get()), ours});
    }
    for (size_t i = 0; i < Keys.size(); ++i)
      if (!IsPicture(Keys[i])) settings[i].Ours = picturesOurs[Keys[i].Schema];
    return settings;
  }

  // GNOME's from Mutter, else the X display's; the others' from the X
  // display; else the fallback. Read again for every picture.
  std::vector<TOutputGeometry> Monitors() {
    std::string problem;
    if (Desktop.Monitors == TMonitorSource::MutterThenX) {
      if (std::optional<std::vector<TOutputGeometry>> outputs = AskDisplayConfig(problem)) return *outputs;
      std::string xProblem;
      std::optional<std::vector<TOutputGeometry>> outputs = XMonitors(xProblem);
      Tell("GNOME's display configuration (org.gnome.Mutter.DisplayConfig) did not answer (" + problem +
           "); " +
           (outputs ? "the pictures take the X display's monitors"
                    : "the pictures are " + FallbackSize() + " (" + xProblem + ")"));
      if (outputs) return *outputs;
    } else {
      if (std::optional<std::vector<TOutputGeometry>> outputs = XMonitors(problem)) return *outputs;
      Tell(std::string("cannot read ") + Desktop.Title + "'s monitors (" + problem + "); the pictures are " +
           FallbackSize());
    }
    return {FallbackOutput()};
  }

  // Once the extension shows the pictures, settings that still name one of
  // ours get the user's kept values back.
  void GiveBackUserSettings() {
    if (GaveBack) return;
    GaveBack = true;
    const std::vector<TCurrentSetting> settings = UserSettings();
    if (std::none_of(settings.begin(), settings.end(), [](const TCurrentSetting &s) { return s.Ours; }))
      return;
    RestoreKept(Desktop.Name, Desktop.Title, PutBack, std::cout);
    std::cout.flush();
  }

  // Names the picture in every key at once, and reads them back: a write
  // that dconf could not make is a fault that passes.
  void NameInSettings(const std::string &path) {
    const std::string uri = FileUri(path);
    std::vector<std::string> values;
    for (const TKeyOfDesktop &key : Keys) {
      values.push_back(key.Kind == TValueKind::Uri    ? uri
                       : key.Kind == TValueKind::Path ? path
                       : Pictures.Spanning()          ? "spanned"
                                                      : "zoom");
      CheckWritable(Schemas, key);
      g_settings_set_value(Schemas.Of(key.Schema), key.Key, g_variant_new_string(values.back().c_str()));
    }
    Schemas.Apply();
    for (size_t i = 0; i < Keys.size(); ++i) {
      const TVariant value = UserValue(Schemas, Keys[i]);
      if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
          values[i] != g_variant_get_string(value.get(), nullptr))
        throw TPassingFault(std::string(Desktop.Title) + "'s settings did not take the picture (" +
                            Keys[i].Schema + " " + Keys[i].Key + " was not written)");
    }
  }

  const TDesktop &Desktop;
  TPutBack PutBack;
  double FadeSeconds;
  std::vector<TKeyOfDesktop> Keys;
  TSchemas Schemas;
  TShellExtension Extension;
  bool ThroughExtension = false;
  bool GaveBack = false;  // the user's settings were given back since the extension showed the pictures
};

template <size_t Index>
std::vector<std::string> Restore(const std::vector<TKeptValue> &kept, const std::string &path);

template <size_t Index>
std::unique_ptr<TBackend> Open(TPictureMaker &pictures, const TBackendSettings &settings) {
  return std::make_unique<TGSettingsDesktop>(Desktops[Index], pictures, settings, Restore<Index>);
}

// Puts back a desktop's kept keys in one change set, and reads them back.
template <size_t Index>
std::vector<std::string> Restore(const std::vector<TKeptValue> &kept, const std::string &path) {
  const TDesktop &desktop = Desktops[Index];
  std::vector<TKeyOfDesktop> keys;
  for (const TKeptValue &k : kept) {
    const auto key = std::find_if(desktop.Keys.begin(), desktop.Keys.end(), [&](const TKeyOfDesktop &known) {
      return k.Place == known.Schema && k.Key == known.Key;
    });
    if (key == desktop.Keys.end())
      throw TBackendError("the kept settings in " + path + " name an unknown key " + k.Key);
    keys.push_back(*key);
  }
  const TSchemas schemas(desktop, keys);
  std::vector<TVariant> values;
  for (size_t i = 0; i < kept.size(); ++i) {
    GSettings *settings = schemas.Of(keys[i].Schema);
    CheckWritable(schemas, keys[i]);
    if (kept[i].Value == KeptUnset) {
      g_settings_reset(settings, keys[i].Key);
      values.emplace_back();
      continue;
    }
    GSettingsSchema *own = nullptr;
    g_object_get(settings, "settings-schema", &own, nullptr);
    const TSchema schema(own);
    const TSchemaKey schemaKey(g_settings_schema_get_key(schema.get(), keys[i].Key));
    values.push_back(KeptVariant(kept[i], g_settings_schema_key_get_value_type(schemaKey.get()), path));
    g_settings_set_value(settings, keys[i].Key, values.back().get());
  }
  schemas.Apply();
  std::vector<std::string> missed;
  for (size_t i = 0; i < kept.size(); ++i) {
    const TVariant now = UserValue(schemas, keys[i]);
    const bool took = values[i] ? now && g_variant_equal(now.get(), values[i].get()) : !now;
    if (!took) missed.push_back(std::string(keys[i].Schema) + " " + keys[i].Key);
  }
  return missed;
}

// The user's values back, and GNOME Shell's extension off again where this
// program turned it on.
template <size_t Index>
TRestored RestoreDesktop(std::ostream &out) {
  const TRestored settings = RestoreKept(Desktops[Index].Name, Desktops[Index].Title, Restore<Index>, out);
  if (!Desktops[Index].ShellExtension) return settings;
  const TRestored extension = TurnOffShellExtension(out);
  if (settings == TRestored::Failed || extension == TRestored::Failed) return TRestored::Failed;
  return settings == TRestored::NothingKept && extension == TRestored::NothingKept ? TRestored::NothingKept
                                                                                   : TRestored::PutBack;
}

template <size_t Index>
TBackendDriver Driver(int rank, std::vector<std::string> sessions) {
  return {.Name = Desktops[Index].Name,
          .Rank = rank,
          .Sessions = std::move(sessions),
          .Open = Open<Index>,
          .Restore = RestoreDesktop<Index>};
}

const TBackendEntry GnomeEntry(Driver<0>(10, {"GNOME"}));
const TBackendEntry CinnamonEntry(Driver<1>(40, {"Cinnamon", "X-Cinnamon"}));
const TBackendEntry MateEntry(Driver<2>(50, {"MATE"}));

}  // namespace
