// The back end of XFCE, "xfce": xfdesktop draws the background of each
// monitor from its settings in xfconf, channel xfce4-desktop:
//   /backdrop/screen0/monitor<NAME>/workspace<N>/last-image   the picture's path
//   /backdrop/screen0/monitor<NAME>/workspace<N>/image-style  1 centred, 6 spanning
// for each monitor, named as RandR names its output, on every workspace, or
// on the one /backdrop/single-workspace-number names where
// /backdrop/single-workspace-mode is on. Each monitor gets a picture of its
// own pixels, shown centred and never scaled; spanning, one picture of the
// layout is shown across all of them. The settings go through xfconf's
// daemon on the session bus (org.xfce.Xfconf), which tells xfdesktop.

#include <gio/gio.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wallpaper/Backend.h"
#include "wallpaper/desktops/DesktopPictures.h"
#include "wallpaper/desktops/DesktopSettings.h"
#include "wallpaper/desktops/PictureFileDesktop.h"
#include "wallpaper/desktops/SessionBus.h"
#include "wallpaper/x11/XOutputs.h"
#include "xdraw/XScreen.h"

namespace {

constexpr char BackendName[] = "xfce";
constexpr char DesktopTitle[] = "XFCE";
constexpr char Channel[] = "xfce4-desktop";
constexpr char Service[] = "org.xfce.Xfconf";
constexpr char Object[] = "/org/xfce/Xfconf";
constexpr int CallTimeoutMs = 5000;
constexpr int32_t Centred = 1, Spanning = 6;
constexpr char Backdrops[] = "/backdrop";
constexpr char SingleWorkspaceMode[] = "/backdrop/single-workspace-mode";
constexpr char SingleWorkspaceNumber[] = "/backdrop/single-workspace-number";

TBusMethod Method(const char *name) { return {Service, Object, Service, name}; }

// A property's value, or nothing where it is not set. Raises TPassingFault
// where xfconf does not answer.
TVariant Property(const std::string &property) {
  std::string problem;
  const TVariant exists =
      CallOnSessionBus(Method("PropertyExists"), g_variant_new("(ss)", Channel, property.c_str()),
                       G_VARIANT_TYPE("(b)"), CallTimeoutMs, true, problem);
  if (!exists)
    throw TPassingFault("XFCE's settings (xfconf, " + std::string(Service) + ") did not answer: " + problem);
  gboolean set = FALSE;
  g_variant_get(exists.get(), "(b)", &set);
  if (!set) return nullptr;
  const TVariant reply =
      CallOnSessionBus(Method("GetProperty"), g_variant_new("(ss)", Channel, property.c_str()),
                       G_VARIANT_TYPE("(v)"), CallTimeoutMs, true, problem);
  if (!reply) throw TPassingFault("cannot read XFCE's setting " + property + ": " + problem);
  GVariant *value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  return TVariant(value);
}

// Every property set under `base`, by name, in one call.
std::map<std::string, TVariant> Properties(const std::string &base) {
  std::string problem;
  const TVariant reply =
      CallOnSessionBus(Method("GetAllProperties"), g_variant_new("(ss)", Channel, base.c_str()),
                       G_VARIANT_TYPE("(a{sv})"), CallTimeoutMs, true, problem);
  std::map<std::string, TVariant> properties;
  if (!reply) {
    // xfconf refuses a base under which nothing is set, as in a channel
    // xfdesktop has not written yet: no properties there, where xfconf
    // answers at all (Property raises where it does not).
    if (!Property(base)) return properties;
    throw TPassingFault("cannot read XFCE's settings " + base + ": " + problem);
  }
  GVariantIter *iter = nullptr;
  g_variant_get(reply.get(), "(a{sv})", &iter);
  const gchar *name = nullptr;
  GVariant *value = nullptr;
  while (g_variant_iter_next(iter, "{&sv}", &name, &value)) properties.emplace(name, TVariant(value));
  g_variant_iter_free(iter);
  return properties;
}

void SetProperty(const std::string &property, GVariant *value) {
  std::string problem;
  if (!CallOnSessionBus(Method("SetProperty"), g_variant_new("(ssv)", Channel, property.c_str(), value),
                        nullptr, CallTimeoutMs, true, problem))
    throw TPassingFault("XFCE's setting " + property + " cannot be changed: " + problem);
}

void ResetProperty(const std::string &property) {
  std::string problem;
  if (!CallOnSessionBus(Method("ResetProperty"), g_variant_new("(ssb)", Channel, property.c_str(), FALSE),
                        nullptr, CallTimeoutMs, true, problem))
    throw TPassingFault("XFCE's setting " + property + " cannot be reset: " + problem);
}

// The number of workspaces the window manager keeps (_NET_NUMBER_OF_DESKTOPS);
// one where it says nothing.
int32_t WorkspaceCount() {
  const TXDisplay display = ConnectToDisplay();
  xcb_connection_t *c = display.Connection.get();
  if (xcb_connection_has_error(c) || display.Screen == nullptr) return 1;
  constexpr char AtomName[] = "_NET_NUMBER_OF_DESKTOPS";
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof AtomName - 1, AtomName), nullptr), &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return 1;
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(
          c, xcb_get_property(c, 0, display.Screen->root, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
      &std::free);
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return 1;
  const uint32_t count = *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
  return count >= 1 && count <= 64 ? static_cast<int32_t>(count) : 1;
}

// The workspaces whose backdrops are set: all of them, or in single
// workspace mode the one named.
std::vector<int32_t> Workspaces() {
  const TVariant single = Property(SingleWorkspaceMode);
  if (single && g_variant_is_of_type(single.get(), G_VARIANT_TYPE_BOOLEAN) &&
      g_variant_get_boolean(single.get())) {
    const TVariant number = Property(SingleWorkspaceNumber);
    int32_t n = 0;
    if (number && g_variant_is_of_type(number.get(), G_VARIANT_TYPE_INT32))
      n = g_variant_get_int32(number.get());
    return {std::max(n, 0)};
  }
  std::vector<int32_t> all;
  const int32_t count = WorkspaceCount();
  for (int32_t n = 0; n < count; ++n) all.push_back(n);
  return all;
}

std::string MonitorPrefix(const std::string &monitor, int32_t workspace) {
  return "/backdrop/screen0/monitor" + monitor + "/workspace" + std::to_string(workspace) + "/";
}

// A property's value as text, where it is a string.
std::string TextOf(GVariant *value) {
  return value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
             ? g_variant_get_string(value, nullptr)
             : "";
}

class TXfceDesktop : public TPictureFileDesktop {
 public:
  explicit TXfceDesktop(TPictureMaker &pictures) : TPictureFileDesktop(BackendName, DesktopTitle, pictures) {
    // xfdesktop names its pictures by path, in UTF-8 text.
    CheckFolderNameable(Files.Folder(), DesktopTitle);
    // Where xfconf cannot be reached at all, there is no XFCE to work with.
    try {
      Property(SingleWorkspaceMode);
    } catch (const TPassingFault &e) {
      throw TBackendError(e.what());
    }
  }

 private:
  // A picture for each monitor, at its pixels; spanning, one picture of the
  // layout, which xfdesktop draws over them all from any monitor's
  // settings. The workspaces whose backdrops change are read too.
  TPictureRequest Request() override {
    std::string problem;
    std::optional<std::vector<TOutputGeometry>> monitors = XMonitors(problem);
    if (!monitors) throw TPassingFault("cannot read XFCE's monitors: " + problem);
    Monitors = std::move(*monitors);
    WorkspacesNow = Workspaces();
    if (Pictures.Spanning()) return {{DesktopPictureGeometry(Monitors, true, "layout")}};
    return {Monitors};
  }

  // Each backdrop's picture, and its style with it: the user's, where the
  // picture is not one of ours.
  std::vector<TCurrentSetting> CurrentSettings() override {
    const std::map<std::string, TVariant> now = Properties(Backdrops);
    const auto value = [&](const std::string &property) {
      const auto found = now.find(property);
      return found == now.end() ? nullptr : found->second.get();
    };
    std::vector<TCurrentSetting> settings;
    for (const TOutputGeometry &monitor : Monitors)
      for (int32_t workspace : WorkspacesNow) {
        const std::string image = MonitorPrefix(monitor.Name, workspace) + "last-image";
        const std::string style = MonitorPrefix(monitor.Name, workspace) + "image-style";
        const bool ours = NamesOurPicture(TextOf(value(image)));
        settings.push_back({{Channel, image}, KeptText(value(image)), ours});
        settings.push_back({{Channel, style}, KeptText(value(style)), ours});
      }
    return settings;
  }

  // Every backdrop's picture first, then the styles: xfdesktop 4.20 draws
  // a spanning monitor from the picture the others name at that moment, and
  // one switched to spanning while another still named its own backdrop
  // would show that one until the next change.
  void Hand(const std::vector<TPicture> &, const std::vector<std::string> &paths) override {
    const bool span = Pictures.Spanning();
    for (size_t m = 0; m < Monitors.size(); ++m)
      for (int32_t workspace : WorkspacesNow)
        SetProperty(MonitorPrefix(Monitors[m].Name, workspace) + "last-image",
                    g_variant_new_string(paths[span ? 0 : m].c_str()));
    for (size_t m = 0; m < Monitors.size(); ++m)
      for (int32_t workspace : WorkspacesNow)
        SetProperty(MonitorPrefix(Monitors[m].Name, workspace) + "image-style",
                    g_variant_new_int32(span ? Spanning : Centred));
  }

  std::vector<TOutputGeometry> Monitors;
  std::vector<int32_t> WorkspacesNow;
};

std::unique_ptr<TBackend> Open(TPictureMaker &pictures, const TBackendSettings &) {
  return std::make_unique<TXfceDesktop>(pictures);
}

// Puts back each kept property and reads it back. A property reset to its
// default is not read back: xfconf may give the system's default for it,
// which the record does not know.
std::vector<std::string> Restore(const std::vector<TKeptValue> &kept, const std::string &path) {
  std::vector<std::string> missed;
  try {
    for (const TKeptValue &k : kept) {
      if (k.Place != Channel)
        throw TBackendError("the kept settings in " + path + " name another channel " + k.Place);
      if (k.Value == KeptUnset) {
        ResetProperty(k.Key);
        continue;
      }
      const TVariant value = KeptVariant(k, nullptr, path);
      SetProperty(k.Key, value.get());
      const TVariant now = Property(k.Key);
      if (!now || !g_variant_equal(now.get(), value.get())) missed.push_back(k.Place + " " + k.Key);
    }
  } catch (const TPassingFault &e) {
    throw TBackendError(e.what());
  }
  return missed;
}

const TBackendEntry Entry(
    {.Name = BackendName, .Rank = 30, .Sessions = {"XFCE"}, .Open = Open, .Restore = [](std::ostream &out) {
       return RestoreKept(BackendName, DesktopTitle, Restore, out);
     }});

}  // namespace
