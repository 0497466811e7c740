// chromulet-wallpaper's interface on a real session bus: a private
// dbus-daemon a test, the service in the test's own poll() loop with a
// handler that really keeps pictures (a history and a cursor, a paused flag),
// driven by the real gdbus and busctl and by the commands' client.

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/SystemFaults.h"
#include "wallpaper/control/ControlBus.h"
#include "wallpaper/control/ControlClient.h"
#include "wallpaper/control/ControlService.h"

#ifndef CHROMULET_CONTROL_XML
#error "CHROMULET_CONTROL_XML must name the interface's XML file"
#endif

extern char **environ;

// The values in a failure's message (found by gtest where the type lives).
void PrintTo(const TControlState &state, std::ostream *out) {
  *out << (state.Paused ? "paused" : "running") << ", next change " << state.NextChangeMicros
       << ", pictures:";
  for (const TShownPicture &p : state.Pictures)
    *out << " [" << p.Output << " " << p.Seed << " " << p.Width << "x" << p.Height << " " << p.Recipe << " "
         << p.File << "]";
}

namespace {

const std::string NoneRuns = "chromulet-wallpaper: no chromulet-wallpaper runs in this session\n";
// When the handler's first next picture is due: 2024-05-06 07:08:00 UTC.
constexpr int64_t FirstChangeMicros = 1714979280LL * 1000000;
constexpr int64_t DurationMicros = 60LL * 1000000;

// A started process: its id and the read end of its standard output and error.
struct TChild {
  pid_t Pid = -1;
  int Output = -1;
};

TChild Spawn(const std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
  TChild child;
  const int error = posix_spawnp(&child.Pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(channel[1]);
  if (error != 0) {
    close(channel[0]);
    throw std::runtime_error("cannot start " + arguments[0]);
  }
  child.Output = channel[0];
  return child;
}

// Reads what is there; false at the end of the output.
bool ReadSome(int fd, std::string &into) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) into.append(buffer, static_cast<size_t>(got));
  return got > 0;
}

// A dbus-daemon of the test's own, the session bus of this process while it lives.
class TPrivateBus {
 public:
  TPrivateBus() {
    Daemon = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                    "--address=unix:path=" + Scratch.Path("bus"), "--print-address=1"});
    std::string address;
    while (address.find('\n') == std::string::npos && ReadSome(Daemon.Output, address)) {
    }
    if (address.find('\n') == std::string::npos)
      throw std::runtime_error("dbus-daemon gave no address: " + address);
    Address = address.substr(0, address.find('\n'));
    setenv("DBUS_SESSION_BUS_ADDRESS", Address.c_str(), 1);
  }
  ~TPrivateBus() {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    kill(Daemon.Pid, SIGTERM);
    waitpid(Daemon.Pid, nullptr, 0);
    close(Daemon.Output);
  }
  TPrivateBus(const TPrivateBus &) = delete;
  TPrivateBus &operator=(const TPrivateBus &) = delete;
  const systemfaults::TScratchFolder &Folder() const { return Scratch; }

 private:
  systemfaults::TScratchFolder Scratch;
  TChild Daemon;
  std::string Address;
};

// The program's side as the test plays it: each Next makes the pictures of
// two outputs with fresh seeds; Previous steps back through them (the time of
// the next change stays); Pause and Resume stop and start the changes; Keep
// names a file a picture, or fails as a full disk would.
class TPicturesHandler : public TControlHandler {
 public:
  TControlService *Service = nullptr;
  std::string KeepFault;    // Keep raises a TPassingFault with this message, where not empty
  std::string NextFailure;  // Next raises a std::runtime_error with this message, where not empty

  TControlState State() const {
    TControlState state;
    state.Paused = Paused;
    if (!History.empty()) state.Pictures = History[Shown];
    state.NextChangeMicros = Paused ? 0 : NextChange;
    return state;
  }
  void Next() override {
    if (!NextFailure.empty()) throw std::runtime_error(NextFailure);
    const uint64_t seed = 100 + 2 * History.size();
    History.push_back(
        {{"DP-1", seed, 1920, 1080, "/state/DP-1.sources", ""},
         {"HDMI-A-1", seed + 1, 2560, 1440, "/state/HDMI-A-1.sources", "/pictures/HDMI-A-1.png"}});
    Shown = History.size() - 1;
    NextChange = FirstChangeMicros + DurationMicros * static_cast<int64_t>(History.size());
    Publish();
  }
  bool Previous() override {
    if (History.empty() || Shown == 0) return false;
    --Shown;
    Publish();
    return true;
  }
  void Pause() override {
    Paused = true;
    Publish();
  }
  void Resume() override {
    Paused = false;
    Publish();
  }
  std::vector<std::string> Keep() override {
    if (!KeepFault.empty()) throw TPassingFault(KeepFault);
    std::vector<std::string> paths;
    for (const TShownPicture &p : State().Pictures)
      paths.push_back("/kept/" + p.Output + "-" + std::to_string(p.Seed) + ".png");
    return paths;
  }

 private:
  void Publish() const {
    if (Service != nullptr) Service->Publish(State());
  }
  std::vector<std::vector<TShownPicture>> History;
  size_t Shown = 0;
  bool Paused = false;
  int64_t NextChange = FirstChangeMicros;
};

// What a tool printed and how it ended; and what Dispatch() raised meanwhile.
struct TToolOutcome {
  int ExitStatus = -1;
  std::string Output;
  std::string DispatchFault;
};

// Serves the calls that come until `extra` (a descriptor of the test's) is
// readable, as the program's loop does: one poll() over the service's
// descriptors and its own, never a timeout. Gives what Dispatch() raised.
std::string ServeUntil(TControlService &service, int extra, const std::function<bool()> &done) {
  std::string fault;
  while (!done()) {
    std::vector<pollfd> waits = {{extra, POLLIN, 0}};
    for (const int fd : service.Descriptors()) waits.push_back({fd, POLLIN, 0});
    EXPECT_EQ(service.TimeoutMs(), -1) << "the service keeps a timer";
    if (poll(waits.data(), waits.size(), -1) < 0) throw std::runtime_error("poll failed");
    try {
      service.Dispatch();
    } catch (const std::exception &e) {
      fault = e.what();
    }
  }
  return fault;
}

// Runs a tool (gdbus, busctl) while the service answers it.
TToolOutcome RunTool(TControlService &service, const std::vector<std::string> &arguments) {
  const TChild child = Spawn(arguments);
  TToolOutcome outcome;
  bool open = true;
  outcome.DispatchFault = ServeUntil(service, child.Output, [&] {
    pollfd ready = {child.Output, POLLIN, 0};
    if (open && poll(&ready, 1, 0) > 0) open = ReadSome(child.Output, outcome.Output);
    return !open;
  });
  close(child.Output);
  int status = 0;
  waitpid(child.Pid, &status, 0);
  if (WIFEXITED(status)) outcome.ExitStatus = WEXITSTATUS(status);
  return outcome;
}

std::vector<std::string> CallMethod(const std::string &method) {
  return {"gdbus",
          "call",
          "--session",
          "--timeout",
          "10",
          "--dest",
          ControlBusName,
          "--object-path",
          ControlObjectPath,
          "--method",
          std::string(ControlInterface) + "." + method};
}

// A command of the client, run in a thread of its own while the service answers.
TToolOutcome RunCommand(TControlService *service, TWallpaperCommand command) {
  std::ostringstream out, err;
  TToolOutcome outcome;
  const int finished = eventfd(0, EFD_CLOEXEC);
  std::thread client([&] {
    outcome.ExitStatus = RunControlCommand(command, out, err);
    const uint64_t one = 1;
    EXPECT_EQ(write(finished, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  });
  if (service != nullptr) {
    outcome.DispatchFault = ServeUntil(*service, finished, [&] {
      pollfd ready = {finished, POLLIN, 0};
      return poll(&ready, 1, 0) > 0;
    });
  }
  client.join();
  close(finished);
  outcome.Output = out.str() + err.str();
  return outcome;
}

// The properties as GetAll gives them in gdbus's text.
TControlState ParseProperties(const std::string &text, uint32_t &version) {
  GError *error = nullptr;
  const TVariant reply(g_variant_parse(G_VARIANT_TYPE("(a{sv})"), text.c_str(), nullptr, nullptr, &error));
  if (!reply)
    throw std::runtime_error("gdbus gave no properties: " + TakeErrorMessage(error) + " in " + text);
  const TVariant values(g_variant_get_child_value(reply.get(), 0));
  TControlState state;
  version = 0;
  g_variant_lookup(values.get(), "Version", "u", &version);
  gboolean paused = FALSE;
  g_variant_lookup(values.get(), "Paused", "b", &paused);
  state.Paused = paused;
  gint64 next = 0;
  g_variant_lookup(values.get(), "NextChange", "x", &next);
  state.NextChangeMicros = next;
  GVariantIter *pictures = nullptr;
  if (g_variant_lookup(values.get(), "Pictures", "a(stuuss)", &pictures)) {
    const gchar *output = nullptr, *recipe = nullptr, *file = nullptr;
    guint64 seed = 0;
    guint32 width = 0, height = 0;
    while (g_variant_iter_next(pictures, "(&stuu&s&s)", &output, &seed, &width, &height, &recipe, &file))
      state.Pictures.push_back(
          {output, seed, static_cast<int32_t>(width), static_cast<int32_t>(height), recipe, file});
    g_variant_iter_free(pictures);
  }
  return state;
}

// The PropertiesChanged signals of the service, each as the sorted names it
// carries, seen by a subscriber on a connection of its own.
class TPropertiesWatch {
 public:
  static constexpr guint QuietSeconds = 20;
  TPropertiesWatch() : Context(g_main_context_new()) {
    std::string why;
    g_main_context_push_thread_default(Context);
    Bus = OpenSessionConnection(why);
    if (Bus)
      Subscription = g_dbus_connection_signal_subscribe(
          Bus.get(), ControlBusName, "org.freedesktop.DBus.Properties", "PropertiesChanged",
          ControlObjectPath, ControlInterface, G_DBUS_SIGNAL_FLAGS_NONE, Seen, this, nullptr);
    g_main_context_pop_thread_default(Context);
    if (!Bus) throw std::runtime_error("the watch cannot reach the bus: " + why);
    // The bus takes a connection's messages in order: once this reply came,
    // it applies the subscription's match rule.
    GError *error = nullptr;
    const TVariant id(g_dbus_connection_call_sync(Bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error));
    if (!id) throw std::runtime_error("the bus does not answer: " + TakeErrorMessage(error));
  }
  ~TPropertiesWatch() {
    g_dbus_connection_signal_unsubscribe(Bus.get(), Subscription);
    g_dbus_connection_close_sync(Bus.get(), nullptr, nullptr);
    Bus.reset();
    while (g_main_context_iteration(Context, FALSE)) {
    }
    g_main_context_unref(Context);
  }
  TPropertiesWatch(const TPropertiesWatch &) = delete;
  TPropertiesWatch &operator=(const TPropertiesWatch &) = delete;

  // Every signal seen so far, once `count` came, or once the bus has been
  // quiet for long enough that no more are on their way.
  const std::vector<std::vector<std::string>> &WaitFor(size_t count) {
    bool quiet = false;
    GSource *guard = g_timeout_source_new_seconds(QuietSeconds);
    g_source_set_callback(
        guard,
        [](gpointer flag) {
          *static_cast<bool *>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &quiet, nullptr);
    g_source_attach(guard, Context);
    while (Signals.size() < count && !quiet) g_main_context_iteration(Context, TRUE);
    g_source_destroy(guard);
    g_source_unref(guard);
    return Signals;
  }

 private:
  static void Seen(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                   GVariant *parameters, gpointer watch) {
    GVariantIter *changed = nullptr;
    const gchar *name = nullptr;
    std::vector<std::string> names;
    g_variant_get(parameters, "(&sa{sv}as)", nullptr, &changed, nullptr);
    while (g_variant_iter_next(changed, "{&sv}", &name, nullptr)) names.push_back(name);
    g_variant_iter_free(changed);
    std::sort(names.begin(), names.end());
    static_cast<TPropertiesWatch *>(watch)->Signals.push_back(names);
  }

  GMainContext *Context;
  TBusConnection Bus;
  guint Subscription = 0;
  std::vector<std::vector<std::string>> Signals;
};

class ControlService : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    Service = TControlService::Open(Handler, why);
    ASSERT_TRUE(Service) << why;
    Handler.Service = Service.get();
    // As the program does once its first pictures are shown.
    Service->Publish(Handler.State());
  }
  TPrivateBus Bus;
  TPicturesHandler Handler;
  std::unique_ptr<TControlService> Service;
};

std::string FormatCall(const TToolOutcome &o) {
  return "exit " + std::to_string(o.ExitStatus) + ": " + o.Output;
}

// Each method through gdbus: its reply or error, the properties read back
// after it, and the PropertiesChanged it caused, with exactly the properties
// whose values changed and none where nothing did.
TEST_F(ControlService, MethodsThroughGdbusChangeThePropertiesAndSignalExactlyTheChanges) {
  struct TStep {
    const char *Method;
    bool Succeeds;
    const char *Says;  // a part of gdbus's output
    std::vector<std::string> Changed;
  };
  const std::vector<TStep> steps = {
      {"Previous", false, "io.github.chromulet.Wallpaper1.Error.NoEarlierPicture", {}},
      {"Next", true, "()", {"NextChange", "Pictures"}},
      {"Previous", false, "no earlier picture", {}},
      {"Next", true, "()", {"NextChange", "Pictures"}},
      {"Previous", true, "()", {"Pictures"}},
      {"Pause", true, "()", {"NextChange", "Paused"}},
      {"Pause", true, "()", {}},
      {"Keep", true, "(['/kept/DP-1-100.png', '/kept/HDMI-A-1-101.png'],)", {}},
      {"Resume", true, "()", {"NextChange", "Paused"}},
  };
  TPropertiesWatch watch;
  std::vector<std::vector<std::string>> expected;
  for (const TStep &step : steps) {
    SCOPED_TRACE(step.Method);
    const TToolOutcome call = RunTool(*Service, CallMethod(step.Method));
    EXPECT_EQ(call.ExitStatus == 0, step.Succeeds) << FormatCall(call);
    EXPECT_NE(call.Output.find(step.Says), std::string::npos) << FormatCall(call);
    if (!step.Changed.empty()) expected.push_back(step.Changed);

    const TToolOutcome all = RunTool(
        *Service, {"gdbus", "call", "--session", "--dest", ControlBusName, "--object-path", ControlObjectPath,
                   "--method", "org.freedesktop.DBus.Properties.GetAll", ControlInterface});
    ASSERT_EQ(all.ExitStatus, 0) << FormatCall(all);
    uint32_t version = 0;
    const TControlState read = ParseProperties(all.Output, version);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(read, Handler.State()) << all.Output;
  }
  // A last change of the test's own: every signal before it has come once it has.
  TControlState marker = Handler.State();
  marker.Pictures.pop_back();
  Service->Publish(marker);
  expected.push_back({"Pictures"});
  EXPECT_EQ(watch.WaitFor(expected.size()), expected);
}

TEST_F(ControlService, PublishingTheSameValuesAgainSendsNoSignal) {
  TPropertiesWatch watch;
  TControlState state;
  state.Pictures = {{"DP-1", 7, 800, 600, "/r/DP-1.sources", ""}};
  state.NextChangeMicros = FirstChangeMicros + DurationMicros;
  Service->Publish(state);
  Service->Publish(state);
  TControlState renamed = state;
  renamed.Pictures[0].File = "/p/DP-1.png";
  Service->Publish(renamed);
  Service->Publish(renamed);
  TControlState paused = renamed;
  paused.Paused = true;
  Service->Publish(paused);
  const std::vector<std::vector<std::string>> expected = {
      {"NextChange", "Pictures"}, {"Pictures"}, {"Paused"}};
  EXPECT_EQ(watch.WaitFor(expected.size()), expected);
}

TEST_F(ControlService, PropertiesReadOneByOneWithBusctl) {
  RunTool(*Service, CallMethod("Next"));
  struct TCase {
    const char *Property, *Says;
  };
  for (const TCase &c : std::vector<TCase>{{"Version", "u 1\n"},
                                           {"Paused", "b false\n"},
                                           {"NextChange", "x 1714979340000000\n"},
                                           {"Pictures",
                                            "a(stuuss) 2 \"DP-1\" 100 1920 1080 \"/state/DP-1.sources\" \"\" "
                                            "\"HDMI-A-1\" 101 2560 1440 \"/state/HDMI-A-1.sources\" "
                                            "\"/pictures/HDMI-A-1.png\"\n"}}) {
    const TToolOutcome got = RunTool(*Service, {"busctl", "--user", "get-property", ControlBusName,
                                                ControlObjectPath, ControlInterface, c.Property});
    EXPECT_EQ(got.ExitStatus, 0) << FormatCall(got);
    EXPECT_EQ(got.Output, c.Says);
  }
}

// Names and paths are bytes; D-Bus strings are UTF-8: a byte that begins
// no well-formed sequence reaches the caller as U+FFFD, in the properties
// and in an error's message, and the rest as it is.
TEST_F(ControlService, BytesThatAreNotUtf8ReachTheCallerAsReplacementCharacters) {
  TControlState state;
  state.Pictures = {{"DP\xff-1", 7, 800, 600, "/r\xe9/DP-1.sources", "/p\xc3\xa9/DP-1.png"}};
  state.NextChangeMicros = FirstChangeMicros + DurationMicros;
  Service->Publish(state);
  const TToolOutcome got = RunTool(*Service, {"busctl", "--user", "get-property", ControlBusName,
                                              ControlObjectPath, ControlInterface, "Pictures"});
  EXPECT_EQ(got.ExitStatus, 0) << FormatCall(got);
  // busctl writes the bytes beyond ASCII in octal.
  EXPECT_EQ(got.Output,
            "a(stuuss) 1 \"DP\\357\\277\\275-1\" 7 800 600 \"/r\\357\\277\\275/DP-1.sources\" "
            "\"/p\\303\\251/DP-1.png\"\n");

  Handler.KeepFault = "cannot write /kept\xe9/DP-1.png: no space left on the device";
  const TToolOutcome keep = RunTool(*Service, CallMethod("Keep"));
  EXPECT_NE(keep.ExitStatus, 0);
  EXPECT_NE(keep.Output.find("cannot write /kept\xef\xbf\xbd/DP-1.png: no space"), std::string::npos)
      << keep.Output;
  EXPECT_EQ(keep.DispatchFault, "");
}

// A fault that passes is the caller's error with its message; any other
// fault of the handler is the caller's error too, and leaves Dispatch().
TEST_F(ControlService, HandlerFaultsBecomeTheCallersErrors) {
  Handler.KeepFault = "cannot write /kept/DP-1.png: no space left on the device";
  TToolOutcome keep = RunTool(*Service, CallMethod("Keep"));
  EXPECT_NE(keep.ExitStatus, 0);
  EXPECT_NE(keep.Output.find("io.github.chromulet.Wallpaper1.Error.Failed"), std::string::npos)
      << keep.Output;
  EXPECT_NE(keep.Output.find(Handler.KeepFault), std::string::npos) << keep.Output;
  EXPECT_EQ(keep.DispatchFault, "");

  Handler.NextFailure = "the display is gone";
  const TToolOutcome next = RunTool(*Service, CallMethod("Next"));
  EXPECT_NE(next.ExitStatus, 0);
  EXPECT_NE(next.Output.find("the display is gone"), std::string::npos) << next.Output;
  EXPECT_EQ(next.DispatchFault, "the display is gone");
}

// The client: what each command prints and its exit status, in order, on
// one handler.
TEST_F(ControlService, CommandsPrintForPeopleAndExitWithTheirStatus) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct TStep {
    TWallpaperCommand Command;
    int Status;
    std::string Prints;
  };
  const std::string pictures =
      "DP-1: seed 100, 1920x1080, recipe /state/DP-1.sources\n"
      "HDMI-A-1: seed 101, 2560x1440, recipe /state/HDMI-A-1.sources, picture "
      "/pictures/HDMI-A-1.png\n";
  const std::vector<TStep> steps = {
      {TWallpaperCommand::Previous, 1,
       "chromulet-wallpaper: no earlier picture: nothing was shown before the pictures of now\n"},
      {TWallpaperCommand::Next, 0, ""},
      {TWallpaperCommand::Pause, 0, ""},
      {TWallpaperCommand::Status, 0,
       pictures + "paused (the pictures stay until \"chromulet-wallpaper resume\")\n"},
      {TWallpaperCommand::Keep, 0, "/kept/DP-1-100.png\n/kept/HDMI-A-1-101.png\n"},
      {TWallpaperCommand::Resume, 0, ""},
      {TWallpaperCommand::Next, 0, ""},
      {TWallpaperCommand::Previous, 0, ""},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const TToolOutcome got = RunCommand(Service.get(), steps[i].Command);
    EXPECT_EQ(got.ExitStatus, steps[i].Status);
    EXPECT_EQ(got.Output, steps[i].Prints);
  }
  EXPECT_EQ(Handler.State().Pictures[0].Seed, 100u) << "previous did not go back";

  // The time left is read from the real clock: bounded by the clock before
  // and after the command.
  const int64_t before = g_get_real_time();
  const TToolOutcome status = RunCommand(Service.get(), TWallpaperCommand::Status);
  const int64_t after = g_get_real_time();
  ASSERT_EQ(status.ExitStatus, 0);
  ASSERT_EQ(status.Output.rfind(pictures, 0), 0u) << status.Output;
  const std::string last = status.Output.substr(pictures.size());
  unsigned long long seconds = 0;
  char at[9] = "";
  ASSERT_EQ(sscanf(last.c_str(), "next picture in %llu s (at %8[0-9:])", &seconds, at), 2) << last;
  EXPECT_STREQ(at, "07:10:00");  // the change after the second pictures
  const int64_t next = FirstChangeMicros + 2 * DurationMicros;
  const auto ceilSeconds = [](int64_t micros) { return std::max<int64_t>((micros + 999999) / 1000000, 0); };
  EXPECT_GE(static_cast<int64_t>(seconds), ceilSeconds(next - after));
  EXPECT_LE(static_cast<int64_t>(seconds), ceilSeconds(next - before));

  Handler.KeepFault = "cannot write /kept/DP-1-100.png: read-only file system";
  const TToolOutcome keep = RunCommand(Service.get(), TWallpaperCommand::Keep);
  EXPECT_EQ(keep.ExitStatus, 1);
  EXPECT_EQ(keep.Output, "chromulet-wallpaper: " + Handler.KeepFault + "\n");
}

TEST(ControlStatusText, SaysWhatEachOutputShowsAndWhenTheNextComes) {
  setenv("TZ", "UTC", 1);
  tzset();
  const TShownPicture one{"DP-1", 12345, 1920, 1080, "/s/DP-1.sources", ""};
  const TShownPicture two{"eDP-1", 9, 640, 480, "", "/p/eDP-1.png"};
  struct TCase {
    TControlState State;
    int64_t Now;
    std::string Text;
  };
  const int64_t at = FirstChangeMicros;  // 07:08:00
  const std::vector<TCase> cases = {
      {{false, {one}, at},
       at - 42 * 1000000,
       "DP-1: seed 12345, 1920x1080, recipe /s/DP-1.sources\nnext picture in 42 s (at 07:08:00)\n"},
      {{false, {one, two}, at + 5000000},
       at - 1200000,
       "DP-1: seed 12345, 1920x1080, recipe /s/DP-1.sources\neDP-1: seed 9, 640x480, picture /p/eDP-1.png\n"
       "next picture in 7 s (at 07:08:05)\n"},
      {{false, {one}, at},
       at + 3000000,
       "DP-1: seed 12345, 1920x1080, recipe /s/DP-1.sources\nnext picture in 0 s (at 07:08:00)\n"},
      {{true, {one}, 0},
       at,
       "DP-1: seed 12345, 1920x1080, recipe /s/DP-1.sources\n"
       "paused (the pictures stay until \"chromulet-wallpaper resume\")\n"},
      {{false, {}, 0}, at, "no picture is shown yet\nno next picture is planned\n"},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(StatusText(cases[i].State, cases[i].Now), cases[i].Text) << "case " << i;
}

TEST_F(ControlService, ASecondServiceIsRefusedNamingTheFirstOnesProcess) {
  TPicturesHandler other;
  std::string why;
  try {
    TControlService::Open(other, why);
    ADD_FAILURE() << "a second service took the name";
  } catch (const TControlNameTaken &e) {
    EXPECT_EQ(e.Holder, static_cast<unsigned>(getpid()));
    EXPECT_NE(std::string(e.what()).find("(process " + std::to_string(getpid()) + ")"), std::string::npos)
        << e.what();
  }
  // The name is free again once the first one ends.
  Service.reset();
  Handler.Service = nullptr;
  const std::unique_ptr<TControlService> next = TControlService::Open(other, why);
  ASSERT_TRUE(next) << why;
  other.Service = next.get();
  EXPECT_EQ(RunTool(*next, CallMethod("Next")).ExitStatus, 0);
  EXPECT_EQ(other.State().Pictures.size(), 2u);
}

// Set up and after calls served, the service keeps no timer, and nothing is
// left for its descriptors to announce: the loop sleeps until a caller comes.
TEST_F(ControlService, KeepsNoTimerAndLeavesTheLoopAsleepWhenIdle) {
  const auto idle = [&](const char *when) {
    SCOPED_TRACE(when);
    std::vector<pollfd> waits;
    for (const int fd : Service->Descriptors()) waits.push_back({fd, POLLIN, 0});
    EXPECT_FALSE(waits.empty());
    EXPECT_EQ(Service->TimeoutMs(), -1);
    EXPECT_EQ(poll(waits.data(), waits.size(), 0), 0) << "a descriptor is readable with nothing to do";
  };
  Service->Dispatch();
  idle("after setup");
  RunTool(*Service, CallMethod("Next"));
  RunTool(*Service, CallMethod("Pause"));
  Service->Dispatch();
  idle("after calls");
  TPropertiesWatch watch;
  Service->Publish(TControlState{});
  watch.WaitFor(1);
  idle("after a signal");
}

TEST_F(ControlService, IntrospectionOnTheBusIsTheInstalledFilesInterface) {
  const TToolOutcome got = RunTool(*Service, {"gdbus", "introspect", "--session", "--xml", "--dest",
                                              ControlBusName, "--object-path", ControlObjectPath});
  ASSERT_EQ(got.ExitStatus, 0) << got.Output;
  const auto interfaceXml = [](const std::string &xml) {
    GError *error = nullptr;
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
    if (node == nullptr) throw std::runtime_error("not introspection XML: " + TakeErrorMessage(error));
    GDBusInterfaceInfo *interface = g_dbus_node_info_lookup_interface(node, ControlInterface);
    GString *text = g_string_new("");
    if (interface != nullptr) g_dbus_interface_info_generate_xml(interface, 0, text);
    g_dbus_node_info_unref(node);
    return std::string(TGString(g_string_free(text, FALSE)).get());
  };
  const std::string installed = interfaceXml(systemfaults::ReadText(CHROMULET_CONTROL_XML));
  ASSERT_NE(installed, "");
  EXPECT_EQ(interfaceXml(got.Output), installed);
  for (const char *member :
       {"Next", "Previous", "Pause", "Resume", "Keep", "Version", "Paused", "Pictures", "NextChange"})
    EXPECT_NE(installed.find(std::string("name=\"") + member + "\""), std::string::npos) << member;
}

TEST(ControlWithoutService, CommandsSayNoneRunsInTheSession) {
  TPrivateBus bus;
  for (const TWallpaperCommand command : {TWallpaperCommand::Status, TWallpaperCommand::Next}) {
    const TToolOutcome got = RunCommand(nullptr, command);
    EXPECT_EQ(got.ExitStatus, 1);
    EXPECT_EQ(got.Output, NoneRuns);
  }
}

// DBUS_SESSION_BUS_ADDRESS names a socket where no bus listens.
TEST(ControlWithoutBus, OpenGivesNothingWithWhyAndCommandsSayNoneRuns) {
  const systemfaults::TScratchFolder scratch;
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + scratch.Path("no-bus")).c_str(), 1);
  TPicturesHandler handler;
  std::string why;
  EXPECT_EQ(TControlService::Open(handler, why), nullptr);
  EXPECT_NE(why.find("cannot reach the session bus"), std::string::npos) << why;
  const TToolOutcome got = RunCommand(nullptr, TWallpaperCommand::Status);
  EXPECT_EQ(got.ExitStatus, 1);
  EXPECT_EQ(got.Output, NoneRuns);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
