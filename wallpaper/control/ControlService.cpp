// The service of io.github.chromulet.Wallpaper1 in the program's own loop;
// see ControlService.h.

#include "wallpaper/control/ControlService.h"

#include <gio/gio.h>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "wallpaper/GLibOwners.h"
#include "wallpaper/control/ControlBus.h"
#include "wallpaper/control/ControlInterfaceXml.h"

namespace {

// RequestName's flag and answers, as the bus daemon numbers them.
constexpr guint32 NameDoNotQueue = 4;
constexpr guint32 NamePrimaryOwner = 1;
constexpr guint32 NameAlreadyOwner = 4;

// The main context made the thread's default while the connection and the
// object are set up: GDBus then hands the calls to it.
class TThreadDefault {
 public:
  explicit TThreadDefault(GMainContext *context) : Context(context) {
    g_main_context_push_thread_default(context);
  }
  ~TThreadDefault() { g_main_context_pop_thread_default(Context); }
  TThreadDefault(const TThreadDefault &) = delete;
  TThreadDefault &operator=(const TThreadDefault &) = delete;

 private:
  GMainContext *Context;
};

// A call on the bus daemon itself; nothing where it failed, with `problem`.
TVariant CallBusDaemon(GDBusConnection *bus, const char *method, GVariant *parameters, const char *replyType,
                       std::string &problem) {
  GError *error = nullptr;
  TVariant reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters,
      G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, ControlCallTimeoutMs, nullptr, &error));
  if (!reply) problem = TakeErrorMessage(error);
  return reply;
}

// A D-Bus string is UTF-8: a name or path of other bytes goes out with each
// byte that is not UTF-8 as U+FFFD, readable though not usable as a path.
std::string BusText(const std::string &text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  const TGString valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

GVariant *PicturesValue(const std::vector<TShownPicture> &pictures) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(stuuss)"));
  for (const TShownPicture &p : pictures)
    g_variant_builder_add(&builder, "(stuuss)", BusText(p.Output).c_str(), static_cast<guint64>(p.Seed),
                          static_cast<guint32>(std::max(p.Width, 0)),
                          static_cast<guint32>(std::max(p.Height, 0)), BusText(p.Recipe).c_str(),
                          BusText(p.File).c_str());
  return g_variant_builder_end(&builder);
}

}  // namespace

struct TControlService::TImpl {
  explicit TImpl(TControlHandler &handler) : Handler(handler), Context(g_main_context_new()) {
    // Held for the service's life: GDBus's thread then wakes the loop (the
    // context's descriptor) whenever it hands over a call.
    g_main_context_acquire(Context);
  }
  ~TImpl();

  void Register();
  void TakeName();
  [[noreturn]] void RefuseTakenName();
  void Answer(const std::string &method, GDBusMethodInvocation *invocation);
  GVariant *Reply(const std::string &method);
  GVariant *PropertyValue(const std::string &name) const;
  // GDBus's calls into the service, in Dispatch().
  static void CallMethod(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
                         GVariant *, GDBusMethodInvocation *invocation, gpointer service);
  static GVariant *GetProperty(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                               const gchar *name, GError **error, gpointer service);

  TControlHandler &Handler;
  GMainContext *Context;
  TBusConnection Bus;
  GDBusNodeInfo *Node = nullptr;
  guint Registration = 0;
  TControlState State;
  // An exception of the handler's that is not the caller's alone: raised
  // again by Dispatch() once GLib's call has returned.
  std::exception_ptr Fault;
};

void TControlService::TImpl::CallMethod(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                                        const gchar *method, GVariant *, GDBusMethodInvocation *invocation,
                                        gpointer service) {
  static_cast<TImpl *>(service)->Answer(method, invocation);
}

GVariant *TControlService::TImpl::GetProperty(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                                              const gchar *name, GError **error, gpointer service) {
  GVariant *value = static_cast<const TImpl *>(service)->PropertyValue(name);
  if (value == nullptr)
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

TControlService::TImpl::~TImpl() {
  if (Registration != 0) g_dbus_connection_unregister_object(Bus.get(), Registration);
  // Closed now, so that the name is free at once for the next one.
  if (Bus) g_dbus_connection_close_sync(Bus.get(), nullptr, nullptr);
  Bus.reset();
  if (Node != nullptr) g_dbus_node_info_unref(Node);
  g_main_context_release(Context);
  g_main_context_unref(Context);
}

void TControlService::TImpl::Register() {
  GError *error = nullptr;
  Node = g_dbus_node_info_new_for_xml(ControlInterfaceXml, &error);
  if (Node == nullptr)
    throw TBackendError("the interface's own description is wrong: " + TakeErrorMessage(error));
  GDBusInterfaceInfo *interface = g_dbus_node_info_lookup_interface(Node, ControlInterface);
  if (interface == nullptr)
    throw TBackendError(std::string("the interface's description lacks ") + ControlInterface);
  static const GDBusInterfaceVTable vtable = {CallMethod, GetProperty, nullptr, {}};
  Registration = g_dbus_connection_register_object(Bus.get(), ControlObjectPath, interface, &vtable, this,
                                                   nullptr, &error);
  if (Registration == 0)
    throw TBackendError(std::string("cannot put ") + ControlObjectPath +
                        " on the session bus: " + TakeErrorMessage(error));
}

void TControlService::TImpl::TakeName() {
  std::string problem;
  const TVariant reply = CallBusDaemon(Bus.get(), "RequestName",
                                       g_variant_new("(su)", ControlBusName, NameDoNotQueue), "(u)", problem);
  if (!reply) throw TBackendError(std::string("cannot take the name ") + ControlBusName + ": " + problem);
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  if (answer != NamePrimaryOwner && answer != NameAlreadyOwner) RefuseTakenName();
}

void TControlService::TImpl::RefuseTakenName() {
  std::string problem;
  const TVariant reply = CallBusDaemon(Bus.get(), "GetConnectionUnixProcessID",
                                       g_variant_new("(s)", ControlBusName), "(u)", problem);
  guint32 holder = 0;
  if (reply) g_variant_get(reply.get(), "(u)", &holder);
  throw TControlNameTaken(std::string("another chromulet-wallpaper runs in this session") +
                              (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                              " and owns " + ControlBusName + " on the session bus; only one runs at a time",
                          holder);
}

void TControlService::TImpl::Answer(const std::string &method, GDBusMethodInvocation *invocation) {
  try {
    GVariant *reply = Reply(method);
    if (reply != nullptr) {
      g_dbus_method_invocation_return_value(invocation, reply);
      return;
    }
    g_dbus_method_invocation_return_dbus_error(
        invocation, ControlErrorNoEarlierPicture,
        "no earlier picture: nothing was shown before the pictures of now");
  } catch (const TPassingFault &e) {
    g_dbus_method_invocation_return_dbus_error(invocation, ControlErrorFailed, BusText(e.what()).c_str());
  } catch (const std::exception &e) {
    g_dbus_method_invocation_return_dbus_error(invocation, ControlErrorFailed, BusText(e.what()).c_str());
    if (!Fault) Fault = std::current_exception();
  } catch (...) {
    g_dbus_method_invocation_return_dbus_error(invocation, ControlErrorFailed, "the call failed");
    if (!Fault) Fault = std::current_exception();
  }
}

// The reply of a method once the handler has done it; nullptr where Previous
// found nothing earlier. GDBus checked the method's name and arguments
// against the interface before it came here.
GVariant *TControlService::TImpl::Reply(const std::string &method) {
  if (method == "Next") {
    Handler.Next();
  } else if (method == "Previous") {
    if (!Handler.Previous()) return nullptr;
  } else if (method == "Pause") {
    Handler.Pause();
  } else if (method == "Resume") {
    Handler.Resume();
  } else if (method == "Keep") {
    const std::vector<std::string> paths = Handler.Keep();
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const std::string &path : paths) g_variant_builder_add(&builder, "s", BusText(path).c_str());
    return g_variant_new("(as)", &builder);
  } else {
    throw TPassingFault("no method " + method);
  }
  return g_variant_new("()");
}

GVariant *TControlService::TImpl::PropertyValue(const std::string &name) const {
  if (name == "Version") return g_variant_new_uint32(ControlInterfaceVersion);
  if (name == "Paused") return g_variant_new_boolean(State.Paused);
  if (name == "Pictures") return PicturesValue(State.Pictures);
  if (name == "NextChange") return g_variant_new_int64(State.NextChangeMicros);
  return nullptr;
}

TControlService::TControlService(TControlHandler &handler) : Impl(std::make_unique<TImpl>(handler)) {}

TControlService::~TControlService() = default;

std::unique_ptr<TControlService> TControlService::Open(TControlHandler &handler, std::string &why) {
  std::unique_ptr<TControlService> service(new TControlService(handler));
  TImpl &impl = *service->Impl;
  const TThreadDefault calls(impl.Context);
  impl.Bus = OpenSessionConnection(why);
  if (!impl.Bus) return nullptr;
  impl.Register();
  impl.TakeName();
  return service;
}

std::vector<int> TControlService::Descriptors() {
  gint ready = 0;
  const bool pending = g_main_context_prepare(Impl->Context, &ready);
  std::vector<GPollFD> polls(4);
  gint count = 0;
  while ((count = g_main_context_query(Impl->Context, G_MAXINT, &Timeout, polls.data(),
                                       static_cast<gint>(polls.size()))) > static_cast<gint>(polls.size()))
    polls.resize(static_cast<size_t>(count));
  polls.resize(static_cast<size_t>(count));
  g_main_context_check(Impl->Context, ready, polls.data(), count);
  // Something the loop's own thread handed over is ready already: the
  // context's descriptor is made readable, so that poll() returns at once.
  if (pending) g_main_context_wakeup(Impl->Context);
  std::vector<int> descriptors;
  for (const GPollFD &p : polls) descriptors.push_back(p.fd);
  return descriptors;
}

void TControlService::Dispatch() {
  while (g_main_context_iteration(Impl->Context, FALSE)) {
  }
  if (Impl->Fault) std::rethrow_exception(std::exchange(Impl->Fault, nullptr));
}

void TControlService::Publish(const TControlState &state) {
  std::vector<const char *> changed;
  if (state.Paused != Impl->State.Paused) changed.push_back("Paused");
  if (state.Pictures != Impl->State.Pictures) changed.push_back("Pictures");
  if (state.NextChangeMicros != Impl->State.NextChangeMicros) changed.push_back("NextChange");
  Impl->State = state;
  if (changed.empty()) return;
  GVariantBuilder values;
  g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
  for (const char *name : changed) g_variant_builder_add(&values, "{sv}", name, Impl->PropertyValue(name));
  // A bus that went away takes the signal with it; the program goes on.
  g_dbus_connection_emit_signal(Impl->Bus.get(), nullptr, ControlObjectPath,
                                "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                g_variant_new("(sa{sv}as)", ControlInterface, &values, nullptr), nullptr);
}
