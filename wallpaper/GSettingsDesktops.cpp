// The back ends of the desktops that take their background picture from
// GSettings: "gnome", "cinnamon" and "mate". Each picture is written as a
// file (DesktopPictures) and named to the desktop in its settings, which the
// desktop watches; it scales the picture to its monitors itself. See
// DesktopSettings.h for what is kept and put back.

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wallpaper/Backend.h"
#include "wallpaper/DesktopPictures.h"
#include "wallpaper/DesktopSettings.h"
#include "wallpaper/DisplayConfig.h"
#include "wallpaper/SessionBus.h"
#include "wallpaper/XOutputs.h"

namespace {

// Serves three desktops from one table: each row of Desktops names the keys to write, and Open and
// Restore are instantiated per row and registered by the static objects at the end. Opening a back
// end checks the schemas, has the user's values kept, and only then hands over a first picture.
// Each later NextPictures writes a file, points the keys at it, records the picture and prunes
// older files. Restore runs the other way, from the kept record through the same TSchemas check
// back into the settings.
constexpr char ProgramName[] = "chromulet-wallpaper";
// The pictures kept: the one shown and the one before it, which a desktop
// fading from it may still read.
constexpr size_t KeptPictures = 2;
// The size of the pictures where no monitor can be read.
constexpr int32_t FallbackWidth = 1920, FallbackHeight = 1080;

// How the desktop is told of a picture: the key's value is its file:// URI
// or its path.
enum class TValueKind { Uri, Path, Options };

struct TKeyOfDesktop {
  const char *Schema;
  const char *Key;
  TValueKind Kind;
  // False where a table row leaves it out. KeysWritten drops a key that sets it unless the lock
  // screen is asked for, and a key dropped there is neither checked, kept nor written.
  bool LockScreenOnly = false;
};

// Where the desktop's monitors come from.
enum class TMonitorSource { MutterThenX, X };

struct TDesktop {
  const char *Name;   // the back end's name, and the record's file name
  const char *Title;  // as people call it
  TMonitorSource Monitors;
  std::vector<TKeyOfDesktop> Keys;
};

// Open, Restore and the entries at the end pick rows by index, so a row moved or inserted here
// must be matched there. The table also has to stay above those static objects: its vectors are
// built at start-up, and initialisation within a file runs from top to bottom.
const TDesktop Desktops[] = {
    {"gnome",
     "GNOME",
     TMonitorSource::MutterThenX,
     {{"org.gnome.desktop.background", "picture-uri", TValueKind::Uri},
      {"org.gnome.desktop.background", "picture-uri-dark", TValueKind::Uri},
      {"org.gnome.desktop.background", "picture-options", TValueKind::Options},
      {"org.gnome.desktop.screensaver", "picture-uri", TValueKind::Uri, true}}},
    {"cinnamon",
     "Cinnamon",
     TMonitorSource::X,
     {{"org.cinnamon.desktop.background", "picture-uri", TValueKind::Uri},
      {"org.cinnamon.desktop.background", "picture-options", TValueKind::Options}}},
    {"mate",
     "MATE",
     TMonitorSource::X,
     {{"org.mate.background", "picture-filename", TValueKind::Path},
      {"org.mate.background", "picture-options", TValueKind::Options}}},
};

using TSettingsObject = std::unique_ptr<GSettings, TObjectUnref>;
// A GSettingsSchema is reference-counted but is no GObject, so TObjectUnref cannot release it; the
// same holds for the schema key below.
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
      // One GSettings serves all keys of a schema: GNOME's three background keys share one, and
      // the screensaver key adds a second.
      if (Settings.count(key.Schema)) continue;
      // The default source may be null where no schemas are installed at all. TRUE also searches
      // the parent sources, not just the first.
      TSchema schema(source ? g_settings_schema_source_lookup(source, key.Schema, TRUE) : nullptr);
      if (!schema)
        throw TBackendError(std::string("the settings of ") + desktop.Title +
                            "'s background are not installed " + "here (no GSettings schema " + key.Schema +
                            ")");
      // GLib ends the process when asked for a key its schema lacks; checking beforehand turns
      // that into a TBackendError with one line to show.
      for (const TKeyOfDesktop &other : keys)
        if (std::string(other.Schema) == key.Schema && !g_settings_schema_has_key(schema.get(), other.Key))
          throw TBackendError(std::string("the GSettings schema ") + key.Schema +
                              " installed here has no key " + other.Key);
      // The null arguments choose the default settings backend and the schema's own path. The new
      // object holds its own reference to the schema, so `schema` may go at the end of the round.
      Settings.emplace(key.Schema, TSettingsObject(g_settings_new_full(schema.get(), nullptr, nullptr)));
    }
  }
  // The pointer stays owned by the map, so callers must not release it. A schema that was not
  // among the constructor's keys makes at() throw.
  GSettings *Of(const char *schema) const { return Settings.at(schema).get(); }
  // GSettings writes reach their store asynchronously; this blocks until they are through, so that
  // they are not lost if the process ends soon after.
  void Sync() const { g_settings_sync(); }

 private:
  std::map<std::string, TSettingsObject> Settings;
};

std::vector<TKeyOfDesktop> KeysWritten(const TDesktop &desktop, bool lockScreen) {
  std::vector<TKeyOfDesktop> keys;
  for (const TKeyOfDesktop &key : desktop.Keys)
    if (!key.LockScreenOnly || lockScreen) keys.push_back(key);
  return keys;
}

// Keeps references to its table row and to the picture maker, so both must outlive it.
class TGSettingsDesktop : public TBackend {
 public:
  TGSettingsDesktop(const TDesktop &desktop, TPictureMaker &pictures, bool lockScreen)
      : Desktop(desktop),
        Pictures(pictures),
        Keys(KeysWritten(desktop, lockScreen)),
        Schemas(desktop, Keys),
        Files(DesktopPictureFolder()) {
    std::vector<TSettingName> names;
    for (const TKeyOfDesktop &key : Keys) names.push_back({key.Schema, key.Key});
    KeepUserValues(Desktop.Name, Desktop.Title, names, [this](const TSettingName &name) {
      // Unlike g_settings_get_value, this returns null instead of the default where the user set
      // nothing, and KeptText turns that null into "unset".
      TVariant value(g_settings_get_user_value(Schemas.Of(name.Place.c_str()), name.Key.c_str()));
      return KeptText(value.get());
    });
    // Must follow KeepUserValues, since this first picture already overwrites the settings.
    NextPictures();
  }

  std::vector<int> Descriptors() override { return {}; }
  void BeforeWait() override {}
  void AfterWait(bool) override {}

  void NextPictures() override {
    // The whole desktop gets a single geometry and so a single picture, even with several
    // monitors.
    const TOutputGeometry geometry = DesktopPictureGeometry(Monitors(), Pictures.Spanning(), Desktop.Name);
    const TPicture picture = Pictures.Next({geometry}).front();
    const std::string path = Files.Write(picture);
    // The file exists before the settings name it, and the picture is recorded only if every key
    // took its value. Pruning comes last, when the settings have moved on to the new file.
    Hand(path);
    Pictures.Record(picture);
    Files.RemoveOlder(KeptPictures);
  }

 private:
  std::vector<TOutputGeometry> Monitors() {
    std::string problem;
    if (Desktop.Monitors == TMonitorSource::MutterThenX) {
      // X is asked only when this fails, and Tell then reports it even if X answers, because the
      // sizes come from another source than usual.
      if (std::optional<std::vector<TOutputGeometry>> outputs = AskDisplayConfig(problem)) return *outputs;
      std::string xProblem;
      std::optional<std::vector<TOutputGeometry>> outputs = XMonitors(xProblem);
      Tell("GNOME's display configuration (org.gnome.Mutter.DisplayConfig) did not answer (" + problem +
           "); " +
           (outputs ? "the pictures take the X display's monitors"
                    : "the pictures are " + std::to_string(FallbackWidth) + "x" +
                          std::to_string(FallbackHeight) + " (" + xProblem + ")"));
      if (outputs) return *outputs;
    } else {
      if (std::optional<std::vector<TOutputGeometry>> outputs = XMonitors(problem)) return *outputs;
      Tell(std::string("cannot read ") + Desktop.Title + "'s monitors (" + problem + "); the pictures are " +
           std::to_string(FallbackWidth) + "x" + std::to_string(FallbackHeight));
    }
    // One made-up output, so that a picture can still be made when no monitor can be read.
    TOutputGeometry fallback;
    fallback.Name = "screen";
    fallback.Width = fallback.PixelWidth = FallbackWidth;
    fallback.Height = fallback.PixelHeight = FallbackHeight;
    return {fallback};
  }

  // Once a run: the monitors are read again for every picture.
  void Tell(const std::string &line) {
    // One flag covers every message, so after the first line a different problem later in the run
    // is not told either.
    if (Told) return;
    Told = true;
    std::cerr << ProgramName << ": " << line << "\n";
  }

  void Hand(const std::string &path) {
    TGString uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) throw TBackendError("cannot name the picture " + path + " as a URI");
    for (const TKeyOfDesktop &key : Keys) {
      const std::string value = key.Kind == TValueKind::Uri    ? std::string(uri.get())
                                : key.Kind == TValueKind::Path ? path
                                : Pictures.Spanning()          ? "spanned"
                                                               : "zoom";
      // The new string variant has a floating reference, which the call takes over, so nothing is
      // left to free. A key that is not writable gives FALSE; keys earlier in the list have been
      // changed by then.
      if (!g_settings_set_value(Schemas.Of(key.Schema), key.Key, g_variant_new_string(value.c_str())))
        throw TBackendError(std::string("the desktop's setting ") + key.Schema + " " + key.Key +
                            " cannot be changed (it is locked)");
    }
    Schemas.Sync();
  }

  // Members are initialised in this order, not in that of the constructor's list: Schemas is built
  // from Keys, so Keys must stay above it.
  const TDesktop &Desktop;
  TPictureMaker &Pictures;
  std::vector<TKeyOfDesktop> Keys;
  TSchemas Schemas;
  TDesktopPictureFiles Files;
  bool Told = false;
};

template <size_t Index>
std::unique_ptr<TBackend> Open(TPictureMaker &pictures, const TBackendSettings &settings) {
  return std::make_unique<TGSettingsDesktop>(Desktops[Index], pictures, settings.LockScreen);
}

const TBackendEntry GnomeEntry(TBackendDriver{Desktops[0].Name, Open<0>});
const TBackendEntry CinnamonEntry(TBackendDriver{Desktops[1].Name, Open<1>});
const TBackendEntry MateEntry(TBackendDriver{Desktops[2].Name, Open<2>});

// Puts back a desktop's kept keys.
template <size_t Index>
void Restore(const std::vector<TKeptValue> &kept, const std::string &path) {
  const TDesktop &desktop = Desktops[Index];
  std::vector<TKeyOfDesktop> keys;
  // Only keys found in the record are gathered, so a schema that was not kept need not be
  // installed: without a lock screen entry, GNOME's screensaver schema is not looked up. Whether
  // the lock screen is switched on now plays no part.
  for (const TKeyOfDesktop &key : desktop.Keys)
    for (const TKeptValue &k : kept)
      if (k.Place == key.Schema && k.Key == key.Key) keys.push_back(key);
  const TSchemas schemas(desktop, keys);
  for (const TKeptValue &k : kept) {
    const auto key = std::find_if(keys.begin(), keys.end(), [&](const TKeyOfDesktop &known) {
      return k.Place == known.Schema && k.Key == known.Key;
    });
    // Entries before the unknown one have already been handed to GSettings; the throw keeps the
    // record from being removed.
    if (key == keys.end())
      throw TBackendError("the kept settings in " + path + " name an unknown key " + k.Key);
    GSettings *settings = schemas.Of(key->Schema);
    if (k.Value == KeptUnset) {
      // Removes the user's value instead of writing the default as one, so the setting follows the
      // desktop's default again.
      g_settings_reset(settings, key->Key);
      continue;
    }
    GSettingsSchema *own = nullptr;
    // g_object_get hands out a reference of its own, which TSchema releases.
    g_object_get(settings, "settings-schema", &own, nullptr);
    const TSchema schema(own);
    const TSchemaKey schemaKey(g_settings_schema_get_key(schema.get(), key->Key));
    // Parsing against the key's declared type refuses text of another type here, before
    // g_settings_set_value, which requires a matching one.
    const TVariant value = KeptVariant(k, g_settings_schema_key_get_value_type(schemaKey.get()), path);
    if (!g_settings_set_value(settings, key->Key, value.get()))
      throw TBackendError(std::string("the desktop's setting ") + key->Schema + " " + key->Key +
                          " cannot be changed (it is locked)");
  }
  // RestoreDesktopSettings deletes the record once this function returns, so the values have to be
  // written out first.
  schemas.Sync();
}

// Constructing these enters the restorers before main runs. Restore<0> is a plain function with
// its row fixed at compile time, which is what TRestorer's bare function pointer can hold.
const TRestorerEntry GnomeRestorer(TRestorer{Desktops[0].Name, Desktops[0].Title, Restore<0>});
const TRestorerEntry CinnamonRestorer(TRestorer{Desktops[1].Name, Desktops[1].Title, Restore<1>});
const TRestorerEntry MateRestorer(TRestorer{Desktops[2].Name, Desktops[2].Title, Restore<2>});

}  // namespace
