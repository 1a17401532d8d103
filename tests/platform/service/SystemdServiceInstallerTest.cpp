// The installer over a service manager of the test's own on a private bus: the manager's unit
// states, polkit's answers (allowed, asked and approved, asked and dismissed, refused without asking)
// and a missing unit, and the mapping of the manager's error names to the installer's codes.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <memory>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/BlockingPool.h"
#include "platform/service/SystemdServiceInstaller.h"
#include "support/IoRun.h"

namespace wren {
namespace systemdServiceInstallerTest {
namespace {

using namespace std::chrono_literals;
using Code = ServiceInstaller::Code;

TEST(SystemdServiceInstallerCodes, ErrorNamesMapToTheInstallersCodes) {
  struct Case {
    const char* name;
    bool interactive;
    long code;
  };
  // AccessDenied is the name whose meaning depends on the flag: after a prompt the user turned it
  // down, without one polkit refused outright. InteractiveAuthorizationRequired gives the same
  // code either way, and a name with no mapping of its own, the empty one included, falls to
  // unknown.
  const Case cases[] = {
      {"org.freedesktop.DBus.Error.AccessDenied", true, Code::requestCanceled},
      {"org.freedesktop.DBus.Error.AccessDenied", false, Code::authorizationRequired},
      {"org.freedesktop.DBus.Error.AuthFailed", true, Code::requestCanceled},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", false, Code::authorizationRequired},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", true, Code::authorizationRequired},
      {"org.freedesktop.systemd1.UnitMasked", false, Code::authorizationRequired},
      {"org.freedesktop.systemd1.NoSuchUnit", false, Code::extensionNotFound},
      {"org.freedesktop.DBus.Error.FileNotFound", true, Code::extensionNotFound},
      {"org.freedesktop.systemd1.LoadFailed", false, Code::extensionNotFound},
      {"org.freedesktop.DBus.Error.ServiceUnknown", false, Code::unknown},
      {"org.freedesktop.DBus.Error.NoReply", true, Code::unknown},
      {"org.freedesktop.DBus.Error.Timeout", true, Code::unknown},
      {"org.freedesktop.systemd1.TransactionIsDestructive", false, Code::unknown},
      {"", false, Code::unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemdServiceInstaller::codeFor(c.name, c.interactive), c.code)
        << c.name << (c.interactive ? " (interactive)" : "");
  }
}

TEST(SystemdServiceInstallerStates, AUnitIsOnOnlyWhenLoadedEnabledAndActive) {
  struct Case {
    SystemdServiceInstaller::UnitStates states;
    std::optional<std::pair<bool, bool>> build;  // enabled, uninstalling; nothing: not installed
  };
  // The load state decides first: anything but "loaded" means not installed, even when the file
  // state says "enabled". A loaded unit then needs both an enabled kind of file state and "active"
  // to count as on; "deactivating" is reported as uninstalling.
  const Case cases[] = {
      {{"loaded", "enabled", "active"}, std::pair(true, false)},
      {{"loaded", "enabled-runtime", "active"}, std::pair(true, false)},
      {{"loaded", "static", "active"}, std::pair(true, false)},
      {{"loaded", "disabled", "active"}, std::pair(false, false)},  // started by hand, gone at the next boot
      {{"loaded", "enabled", "inactive"}, std::pair(false, false)},
      {{"loaded", "enabled", "activating"}, std::pair(false, false)},
      {{"loaded", "enabled", "failed"}, std::pair(false, false)},
      {{"loaded", "enabled", "deactivating"}, std::pair(false, true)},
      {{"not-found", "", "inactive"}, std::nullopt},
      {{"masked", "masked", "inactive"}, std::nullopt},
      {{"bad-setting", "enabled", "inactive"}, std::nullopt},
      {{"", "", ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto b = SystemdServiceInstaller::buildFrom(c.states);
    const std::string what = c.states.load + "/" + c.states.file + "/" + c.states.active;
    // Stops here on a mismatch, so the reads through b and c.build below happen only when both
    // hold a value.
    ASSERT_EQ(b.has_value(), c.build.has_value()) << what;
    if (!b) continue;
    EXPECT_EQ(b->enabled, c.build->first) << what;
    EXPECT_EQ(b->uninstalling, c.build->second) << what;
    EXPECT_FALSE(b->awaitingApproval) << what;
  }
}

constexpr const char* kUnit = "wren-test-vpn.service";
// systemd builds a unit's object path by replacing characters other than letters and digits with
// an underscore and their hex code: "-" becomes _2d and "." becomes _2e. It must stay in step with
// kUnit.
constexpr const char* kUnitPath = "/org/freedesktop/systemd1/unit/wren_2dtest_2dvpn_2eservice";

// GDBus checks calls and replies against these signatures. The order of the interfaces matters:
// serve() registers the first as the manager and the second as the unit.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.systemd1.Manager">
    <method name="LoadUnit"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="EnableUnitFiles">
      <arg type="as" direction="in"/><arg type="b" direction="in"/><arg type="b" direction="in"/>
      <arg type="b" direction="out"/><arg type="a(sss)" direction="out"/>
    </method>
    <method name="StartUnit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.systemd1.Unit">
    <property name="LoadState" type="s" access="read"/>
    <property name="UnitFileState" type="s" access="read"/>
    <property name="ActiveState" type="s" access="read"/>
  </interface>
</node>)xml";

// A message bus of the test's own: dbus-daemon started with an argument vector (GLib's test bus forks
// a watcher child without exec, which a sanitised multithreaded process must not do).
class PrivateBus {
 public:
  // Starts the daemon with its standard output on a pipe and reads the address from it. If the
  // pipe or the spawn fails, the address stays empty and the connection attempt in
  // FakeSystemd::serve() reports it.
  PrivateBus() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both pipe ends are close-on-exec; the copy made on descriptor 1 is not, so the daemon keeps
    // just that one.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=1", nullptr};
    // posix_spawnp returns an error number and leaves errno aside. A pid of -1 marks that there is
    // no child to read from or to stop.
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The address is the first line it prints.
    std::string line;
    // The parent's write end is closed by now, so a daemon that dies early shows up as end of file
    // instead of a hang. Reading one byte at a time stops exactly at the newline, and each byte
    // may take up to ten seconds.
    pollfd p{out[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && ::poll(&p, 1, 10000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    address_ = line;
  }
  // The guard matters: kill with pid -1 would signal every process this user may signal. waitpid
  // reaps the daemon so that no zombie is left.
  ~PrivateBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// A service manager with one unit and a polkit of the test's own, on a private bus, served from a
// thread of its own.
class FakeSystemd {
 public:
  // How the fake answers EnableUnitFiles and StartUnit. The two ask modes first demand a call that
  // allows a prompt and decide on that second call; refuse denies at once, prompt or not.
  enum class Polkit { allow, askThenApprove, askThenDismiss, refuse };

  // Returns only after serve() has run on the new thread, so a test can call the manager as soon
  // as the fixture exists.
  FakeSystemd() {
    address_ = bus_.address();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<void> up;
    auto ready = up.get_future();
    thread_ = std::thread([this, &up] {
      // GDBus delivers calls on a registered object to the context that was the thread's default
      // at registration, so this must come before serve(). Otherwise the handlers would wait on a
      // context that loop_ does not run.
      g_main_context_push_thread_default(context_);
      serve();
      up.set_value();
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
    ready.wait();
  }
  // The thread is joined before the connection, the loop and the node info are released, because
  // its handlers use them. The connection and the info may be null when serve() stopped early.
  ~FakeSystemd() {
    g_main_loop_quit(loop_);
    thread_.join();
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    if (info_) g_dbus_node_info_unref(info_);
  }

  const std::string& address() const { return address_; }

  // Guards the fields below: tests set and read them on their own thread while the handlers use
  // them on the service thread. A test must let go of it before it waits for an installer, or the
  // handlers block.
  std::mutex lock;
  // The defaults describe a missing unit, so a test that sets nothing gets one.
  std::string loadState = "not-found";
  std::string fileState = "disabled";
  std::string activeState = "inactive";
  Polkit polkit = Polkit::allow;
  std::vector<std::string> calls;  // method, with "+interactive" when the prompt was allowed

 private:
  // Connects, registers both objects and only then requests the well-known name, so a caller that
  // finds the manager by name also finds its objects.
  void serve() {
    GError* e = nullptr;
    // The bus flag makes GLib send the Hello message, which a message bus requires before it
    // accepts other calls.
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    // A failed assertion leaves only serve(); the thread still fulfils the promise, so the
    // constructor does not hang.
    ASSERT_NE(connection_, nullptr) << (e ? e->message : "");
    info_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable manager{&FakeSystemd::method, nullptr, nullptr, {}};
    // The unit has properties and no methods, so just the getter is set; GLib turns the standard
    // property calls into calls of it.
    static const GDBusInterfaceVTable unit{nullptr, &FakeSystemd::property, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/systemd1", info_->interfaces[0], &manager,
                                      this, nullptr, nullptr);
    g_dbus_connection_register_object(connection_, kUnitPath, info_->interfaces[1], &unit, this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.systemd1", 0u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
  }

  // Runs on the service thread. It records the call first, so refused calls are counted too, then
  // checks that the unit is loaded, then asks the fake polkit, and changes state only when both
  // let it through.
  static void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                     GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<FakeSystemd*>(data);
    // The caller's consent to a password prompt travels as a flag in the message header, not as an
    // argument.
    const bool interactive = g_dbus_message_get_flags(g_dbus_method_invocation_get_message(invocation)) &
                             G_DBUS_MESSAGE_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION;
    std::lock_guard guard(self.lock);
    self.calls.push_back(std::string(name) + (interactive ? "+interactive" : ""));
    const std::string method = name;
    // Answered even when the unit is missing: the caller gets a path and learns from the LoadState
    // property that nothing is there.
    if (method == "LoadUnit") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kUnitPath));
      return;
    }
    if (self.loadState != "loaded") {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.systemd1.NoSuchUnit", "no such unit");
      return;
    }
    switch (self.polkit) {
      case Polkit::allow: break;
      case Polkit::refuse:
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                   "not authorised");
        return;
      case Polkit::askThenApprove:
      case Polkit::askThenDismiss:
        // A first call without the flag ends here. The caller has to repeat it with the flag set
        // to reach the user's answer.
        if (!interactive) {
          g_dbus_method_invocation_return_dbus_error(
              invocation, "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", "ask the user");
          return;
        }
        // This is the same error name that refuse sends, so the installer can tell the two apart
        // only by whether its own call allowed the prompt.
        if (self.polkit == Polkit::askThenDismiss) {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                     "dismissed");
          return;
        }
        break;
    }
    if (method == "EnableUnitFiles") {
      self.fileState = "enabled";
      // A null builder stands for an empty array, so the reply lists no changed files.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ba(sss))", TRUE, nullptr));
    } else {
      // StartUnit is the one method left, since GDBus turns away calls the introspection data does
      // not declare.
      self.activeState = "active";
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/org/freedesktop/systemd1/job/1"));
    }
  }

  // Reads the state at the time of the call, so a query after an install sees what method()
  // changed. The new string is a floating reference that GDBus takes over.
  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer data) {
    auto& self = *static_cast<FakeSystemd*>(data);
    std::lock_guard guard(self.lock);
    const std::string p = name;
    // The last branch can only be ActiveState, the third and last property declared for the unit.
    const std::string& value = p == "LoadState" ? self.loadState : p == "UnitFileState" ? self.fileState : self.activeState;
    return g_variant_new_string(value.c_str());
  }

  // Declared first and so destroyed last: the daemon outlives the connection, which the destructor
  // closes in its body.
  PrivateBus bus_;
  std::string address_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  std::thread thread_;
};

// What the installer told its delegate, in order.
struct Recorder : ServiceInstaller::Delegate {
  std::vector<std::string> events;
  std::vector<InstalledService> builds;
  // Set by finished and failed, the two calls that end a request; the tests run the io_context
  // until it is true.
  bool done = false;
  // What replacing() returns; a test changes it before submitting to keep the existing service.
  ServiceInstaller::ReplacementAction answer = ServiceInstaller::ReplacementAction::replace;

  ServiceInstaller::ReplacementAction replacing(ServiceInstaller::RequestId, const InstalledService& existing,
                                                const InstalledService&) override {
    events.push_back("replacing " + existing.version);
    return answer;
  }
  void needsUserApproval(ServiceInstaller::RequestId) override { events.push_back("needsApproval"); }
  // Does not set done: a properties request reports its list first and ends with a separate
  // finished or failed.
  void foundProperties(ServiceInstaller::RequestId, std::vector<InstalledService> found) override {
    builds = std::move(found);
    events.push_back("properties " + std::to_string(builds.size()));
  }
  void finished(ServiceInstaller::RequestId, ServiceInstaller::Result, int) override {
    events.push_back("completed");
    done = true;
  }
  void failed(ServiceInstaller::RequestId, long code, std::string) override {
    events.push_back("failed " + std::to_string(code));
    done = true;
  }
};

class SystemdServiceInstallerTest : public ::testing::Test {
 protected:
  SystemdServiceInstaller make(const std::string& address) {
    return SystemdServiceInstaller(io.get_executor(), pool,
                                   SystemdServiceInstaller::Options{.unit = kUnit,
                                                                    .busAddress = address,
                                                                    .version = "42",
                                                                    .shortVersion = "1.0",
                                                                    .callTimeout = 5s,
                                                                    .approvalTimeout = 5s});
  }
  // Submits and runs the io_context on this thread until the request ends. The ten-second limit
  // exceeds the five-second call timeout, so a single call that times out can still be reported as
  // a failure.
  std::vector<std::string> activate(SystemdServiceInstaller& installer) {
    Recorder r;
    installer.submitActivation(r);
    EXPECT_TRUE(test::runUntil(io, [&] { return r.done; }, 10000ms));
    return r.events;
  }
  // Returns the list the installer reported. An empty result covers both a missing unit and a
  // manager that cannot be reached.
  std::vector<InstalledService> properties(SystemdServiceInstaller& installer) {
    Recorder r;
    installer.submitProperties(r);
    EXPECT_TRUE(test::runUntil(io, [&] { return r.done; }, 10000ms));
    return r.builds;
  }

  boost::asio::io_context io;
  BlockingPool pool{1};
  FakeSystemd systemd;
};

TEST_F(SystemdServiceInstallerTest, EachAnswerOfPolkitEndsTheInstallAsTheSetupExpects) {
  using P = FakeSystemd::Polkit;
  struct Case {
    P polkit;
    std::vector<std::string> events;
    bool enabledAfter;
  };
  // With askThenApprove, EnableUnitFiles is first rejected, needsApproval is reported, and the
  // repeated call with the prompt allowed goes through. StartUnit meets the same check, yet
  // approval may be announced only once. The last two rows differ in code although both end in
  // AccessDenied.
  const Case cases[] = {
      {P::allow, {"completed"}, true},
      {P::askThenApprove, {"needsApproval", "completed"}, true},
      {P::askThenDismiss, {"needsApproval", "failed 11"}, false},
      {P::refuse, {"failed 13"}, false},
  };
  for (const auto& c : cases) {
    {
      // The state is set anew in each round because a successful one leaves the unit enabled and
      // active. The inner scope releases the lock before the installer runs.
      std::lock_guard guard(systemd.lock);
      systemd.loadState = "loaded";
      systemd.fileState = "disabled";
      systemd.activeState = "inactive";
      systemd.polkit = c.polkit;
    }
    auto installer = make(systemd.address());
    EXPECT_EQ(activate(installer), c.events) << static_cast<int>(c.polkit);
    auto builds = properties(installer);
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].enabled, c.enabledAfter) << static_cast<int>(c.polkit);
    // No reportedBuild is given here, so the version of an enabled unit is the one from the
    // options.
    if (c.enabledAfter) {
      EXPECT_EQ(builds[0].version, "42");
    }
  }
  std::lock_guard guard(systemd.lock);
  // The prompt is allowed only after polkit asked for it.
  EXPECT_EQ(std::count(systemd.calls.begin(), systemd.calls.end(), "EnableUnitFiles+interactive"), 2);
}

TEST_F(SystemdServiceInstallerTest, AMissingUnitListsNothingAndCannotBeInstalled) {
  auto installer = make(systemd.address());
  EXPECT_TRUE(properties(installer).empty());
  // The fake would answer an install with NoSuchUnit, a different failure from the one for an
  // unreachable manager.
  EXPECT_EQ(activate(installer), std::vector<std::string>{"failed 4"});
}

TEST_F(SystemdServiceInstallerTest, AnEnabledUnitIsOfferedForReplacementAndKeptOnCancel) {
  {
    std::lock_guard guard(systemd.lock);
    systemd.loadState = "loaded";
    systemd.fileState = "enabled";
    systemd.activeState = "active";
  }
  // The running service reports an older build than this app's.
  SystemdServiceInstaller installer(
      io.get_executor(), pool,
      SystemdServiceInstaller::Options{.unit = kUnit,
                                       .busAddress = systemd.address(),
                                       .version = "42",
                                       .shortVersion = "1.0",
                                       .reportedBuild = [] { return std::optional(std::pair<std::string, std::string>("41", "0.9")); },
                                       .callTimeout = 5s});
  // The build reported by the running service wins over the version in the options, which is what
  // makes the replacement question show 41.
  auto builds = properties(installer);
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0], (InstalledService{.enabled = true, .version = "41", .shortVersion = "0.9"}));
  Recorder r;
  // Refusing the replacement ends the request with the same code as a dismissed prompt.
  r.answer = ServiceInstaller::ReplacementAction::cancel;
  installer.submitActivation(r);
  ASSERT_TRUE(test::runUntil(io, [&] { return r.done; }, 10000ms));
  EXPECT_EQ(r.events, (std::vector<std::string>{"replacing 41", "failed 11"}));
  std::lock_guard guard(systemd.lock);
  // A first attempt is sent without the prompt flag, so it would be recorded under the plain name
  // counted here.
  EXPECT_EQ(std::count(systemd.calls.begin(), systemd.calls.end(), "EnableUnitFiles"), 0) << "kept as it is";
}

TEST_F(SystemdServiceInstallerTest, ANewerInstallSupersedesAnOlderOne) {
  {
    std::lock_guard guard(systemd.lock);
    // The rest keeps its defaults: disabled, inactive and allowed by polkit, so nothing but the
    // second request stands in the way of the first.
    systemd.loadState = "loaded";
  }
  auto installer = make(systemd.address());
  Recorder first, second;
  installer.submitActivation(first);
  installer.submitActivation(second);
  // Waits for both requests, so neither recorder goes out of scope while its request is open.
  ASSERT_TRUE(test::runUntil(io, [&] { return first.done && second.done; }, 10000ms));
  EXPECT_EQ(first.events, std::vector<std::string>{"failed 12"});
  EXPECT_EQ(second.events, std::vector<std::string>{"completed"});
}

// The bus is up but nobody owns the name asked for. Listing still ends normally with nothing
// found, while the install fails with another code than for a missing unit.
TEST_F(SystemdServiceInstallerTest, NoManagerOnTheBusListsNothingAndFailsTheInstall) {
  auto noManager = std::make_unique<SystemdServiceInstaller>(
      io.get_executor(), pool,
      SystemdServiceInstaller::Options{.unit = kUnit, .busAddress = systemd.address(),
                                       .managerName = "org.example.NoManager", .callTimeout = 2s});
  EXPECT_TRUE(properties(*noManager).empty());
  EXPECT_EQ(activate(*noManager), std::vector<std::string>{"failed 1"});
}

}  // namespace
}  // namespace systemdServiceInstallerTest
}  // namespace wren
