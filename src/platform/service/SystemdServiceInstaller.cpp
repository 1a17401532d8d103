/*
 * Installs and lists the service as a systemd unit, through blocking GDBus calls made on a thread
 * pool. Each request is a coroutine on the executor that offloads the bus work and then speaks to
 * the delegate. An install lists the unit first, offers an enabled build for replacement, then
 * enables and starts the unit, at first without allowing a prompt and again with one if the bus
 * demands it. `live`, `next` and `newestActivation` belong to the executor and have no lock; the
 * bus connection is shared by pool threads under `busLock`.
 */
#include "platform/service/SystemdServiceInstaller.h"

#include <gio/gio.h>

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <mutex>
#include <set>

#include "platform/async/BlockingPool.h"

namespace wren {

namespace asio = boost::asio;

namespace {

constexpr const char* managerPath = "/org/freedesktop/systemd1";
constexpr const char* managerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* unitInterface = "org.freedesktop.systemd1.Unit";

// The answer of one bus call: a reply, or the error's D-Bus name and message.
struct Reply {
  // An owned reference, released by the destructor; null means the call failed.
  GVariant* value = nullptr;
  std::string errorName;
  std::string message;
  Reply() = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  // The source must give up its pointer, or both destructors would release the same reference.
  Reply(Reply&& o) noexcept : value(o.value), errorName(std::move(o.errorName)), message(std::move(o.message)) {
    o.value = nullptr;
  }
  ~Reply() {
    if (value) g_variant_unref(value);
  }
  bool ok() const { return value != nullptr; }
};

struct Failed {
  long code;
  std::string description;
};

}  // namespace

// The lambdas run on the pool hold a shared_ptr to this, so a blocking call that outlasts the
// installer still finds its options and connection.
struct SystemdServiceInstaller::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::any_io_executor ex, BlockingPool& p, Options o) : executor(std::move(ex)), pool(p), options(std::move(o)) {}
  ~Impl() {
    if (!bus) return;
    // A private connection is closed here, so GDBus's worker thread has nothing left to do for it.
    if (!options.busAddress.empty()) g_dbus_connection_close_sync(bus, nullptr, nullptr);
    // The system bus connection is shared across the process, so only our reference is dropped and
    // the connection is not closed.
    g_object_unref(bus);
  }

  asio::any_io_executor executor;
  BlockingPool& pool;
  Options options;
  RequestId next = 0;
  std::set<Delegate*> live;
  /// The newest install request; an older one still out is superseded.
  RequestId newestActivation = 0;

  std::mutex busLock;  // the connection is opened on the pool, once
  // Guarded by `busLock`; null until the first call and after a failed attempt to open.
  GDBusConnection* bus = nullptr;

  Delegate* alive(Delegate* d) const { return live.count(d) ? d : nullptr; }

  // Blocking: the connection, opened on first use.
  GDBusConnection* connection(std::string& error) {
    // Held while connecting, so a second pool thread waits and then reuses the connection instead
    // of opening another.
    std::lock_guard lock(busLock);
    // A connection found closed is dropped and opened anew, so a bus that went away costs no more
    // than the calls made meanwhile.
    if (bus && !g_dbus_connection_is_closed(bus)) return bus;
    if (bus) g_object_unref(bus);
    bus = nullptr;
    GError* e = nullptr;
    // Without an address this is the process-wide system bus. With one it is a private connection,
    // which needs the message-bus flag so that GDBus says Hello and gets a unique name.
    if (options.busAddress.empty()) {
      bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &e);
    } else {
      bus = g_dbus_connection_new_for_address_sync(
          options.busAddress.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &e);
    }
    if (!bus) {
      error = e ? e->message : "no bus";
      if (e) g_error_free(e);
      return nullptr;
    }
    // A closed bus must never end the app.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
  }

  // Blocking: one method call. `parameters` is floating and consumed.
  Reply call(const char* path, const char* interface, const char* method, GVariant* parameters,
             const GVariantType* replyType, bool interactive, std::chrono::milliseconds timeout) {
    Reply r;
    std::string openError;
    GDBusConnection* c = connection(openError);
    if (!c) {
      // The bus call would have consumed the floating parameters; on this path they are sunk and
      // released by hand, or they would leak.
      if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
      r.errorName = "org.freedesktop.DBus.Error.Disconnected";
      r.message = openError;
      return r;
    }
    GError* e = nullptr;
    // A given reply type makes GDBus turn a reply of another shape into an error, so callers can
    // unpack the value without checking it again.
    r.value = g_dbus_connection_call_sync(
        c, options.managerName.c_str(), path, interface, method, parameters, replyType,
        interactive ? G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION : G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(timeout.count()), nullptr, &e);
    if (!r.value) {
      if (e) {
        // Returns an allocated name only for errors sent by the peer. Local errors have none, so
        // they get a standard D-Bus name and `codeFor` has one kind of input to map.
        if (gchar* name = g_dbus_error_get_remote_error(e)) {
          r.errorName = name;
          g_free(name);
        } else if (e->domain == G_IO_ERROR && e->code == G_IO_ERROR_TIMED_OUT) {
          r.errorName = "org.freedesktop.DBus.Error.Timeout";
        } else {
          r.errorName = "org.freedesktop.DBus.Error.Failed";
        }
        // Removes GDBus's prefix: "GDBus.Error:org.freedesktop.systemd1.NoSuchUnit: Unit a not
        // found" becomes "Unit a not found". The name has to be read before this.
        g_dbus_error_strip_remote_error(e);
        r.message = e->message;
        g_error_free(e);
      }
    }
    return r;
  }

  // Blocking: the unit's builds (none, or the one unit).
  std::vector<InstalledService> builds(std::optional<Failed>& failure) {
    std::vector<InstalledService> out;
    Reply load = call(managerPath, managerInterface, "LoadUnit", g_variant_new("(s)", options.unit.c_str()),
                      G_VARIANT_TYPE("(o)"), false, options.callTimeout);
    if (!load.ok()) {
      failure = Failed{codeFor(load.errorName, false), load.message};
      return out;
    }
    const gchar* path = nullptr;
    // "&o" borrows the string from `load`, so `load` must stay alive while `property` uses `path`.
    g_variant_get(load.value, "(&o)", &path);
    auto property = [&](const char* name) -> std::string {
      Reply r = call(path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", unitInterface, name),
                     G_VARIANT_TYPE("(v)"), false, options.callTimeout);
      // A failed read gives an empty string, which `buildFrom` treats as a state that is neither
      // loaded, enabled nor active.
      if (!r.ok()) return {};
      GVariant* inner = nullptr;
      // Get wraps its value in a variant; unpacking it yields a new reference, which is released
      // below.
      g_variant_get(r.value, "(v)", &inner);
      std::string text;
      if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) text = g_variant_get_string(inner, nullptr);
      if (inner) g_variant_unref(inner);
      return text;
    };
    UnitStates states{.load = property("LoadState")};
    if (states.load == "loaded") {
      states.file = property("UnitFileState");
      states.active = property("ActiveState");
    }
    auto build = buildFrom(states);
    if (!build) return out;
    InstalledService b = *build;
    // The unit's states carry no version, so the app's own stands in unless an enabled service
    // reports another.
    b.version = options.version;
    b.shortVersion = options.shortVersion;
    // Runs on the pool thread, outside the executor. An empty answer keeps the app's version.
    if (b.enabled && options.reportedBuild) {
      if (auto reported = options.reportedBuild()) {
        b.version = reported->first;
        b.shortVersion = reported->second;
      }
    }
    out.push_back(std::move(b));
    return out;
  }

  // Blocking: enables and starts the unit; the error (name, message) of the first call that failed.
  std::optional<std::pair<std::string, std::string>> enableAndStart(bool interactive) {
    // Applies to each of the two calls, so an interactive pass may last twice `approvalTimeout`.
    const auto timeout = interactive ? options.approvalTimeout : options.callTimeout;
    GVariantBuilder files;
    g_variant_builder_init(&files, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&files, "s", options.unit.c_str());
    // FALSE enables the unit persistently and not just until reboot; TRUE lets it replace
    // conflicting symlinks. The reply is not read, so its type is left open.
    Reply enable = call(managerPath, managerInterface, "EnableUnitFiles",
                        g_variant_new("(asbb)", &files, FALSE, TRUE), nullptr, interactive, timeout);
    if (!enable.ok()) return std::pair(enable.errorName, enable.message);
    // Answers with a job's path once the start is queued, so success here does not mean that the
    // unit is already active.
    Reply start = call(managerPath, managerInterface, "StartUnit",
                       g_variant_new("(ss)", options.unit.c_str(), "replace"), G_VARIANT_TYPE("(o)"), interactive,
                       timeout);
    if (!start.ok()) return std::pair(start.errorName, start.message);
    return std::nullopt;
  }

  static asio::awaitable<void> properties(std::shared_ptr<Impl> self, RequestId id, Delegate* d) {
    co_await asio::post(self->executor, asio::use_awaitable);  // never inline from submit
    auto listed = offload(self->pool, [self] {
      std::optional<Failed> ignored;  // a manager that does not answer has nothing installed
      return self->builds(ignored);
    });
    std::vector<InstalledService> found = co_await std::move(listed);
    if (auto* del = self->alive(d)) del->foundProperties(id, found);
    // A second lookup, since the delegate may detach itself inside `foundProperties`.
    if (auto* del = self->alive(d)) del->finished(id, Result::completed, 0);
  }

  void fail(RequestId id, Delegate* d, long code, std::string description) {
    if (auto* del = alive(d)) del->failed(id, code, std::move(description));
  }
  // After installs 3 and 5, request 3 is superseded. Listings draw ids from the same counter but
  // leave `newestActivation` alone, so they supersede nothing.
  bool superseded(RequestId id) const { return id != newestActivation; }

  // Every awaited operation is a named local, and no lambda captures by reference in here: GCC 12
  // mishandles both across a suspension.
  static asio::awaitable<void> activation(std::shared_ptr<Impl> self, RequestId id, Delegate* d) {
    co_await asio::post(self->executor, asio::use_awaitable);
    // Shared with the pool lambda, which writes it before the await below completes; the coroutine
    // reads it only afterwards.
    auto listing = std::make_shared<std::optional<Failed>>();
    auto listed = offload(self->pool, [self, listing] { return self->builds(*listing); });
    std::vector<InstalledService> found = co_await std::move(listed);
    // Only a unit that cannot be found or loaded ends the request here. After another failure,
    // such as a timeout, `found` is empty and the enabling call gets to report its own error.
    if (*listing && (*listing)->code == Code::extensionNotFound) {
      self->fail(id, d, (*listing)->code, (*listing)->description);
      co_return;
    }
    InstalledService ours{.version = self->options.version, .shortVersion = self->options.shortVersion};
    for (const auto& b : found) {
      if (!b.enabled) continue;
      auto* del = self->alive(d);
      if (!del) co_return;
      if (del->replacing(id, b, ours) == ReplacementAction::cancel) {
        self->fail(id, d, Code::requestCanceled, "kept");
        co_return;
      }
    }
    // Checked after the listing and the delegate's answer, since a newer install may have been
    // submitted during either.
    if (self->superseded(id)) {
      self->fail(id, d, Code::requestSuperseded, "a newer request took its place");
      co_return;
    }
    // Tried without a prompt first, so a caller that polkit already allows never sees
    // `needsUserApproval`.
    auto quiet = offload(self->pool, [self] { return self->enableAndStart(false); });
    std::optional<std::pair<std::string, std::string>> error = co_await std::move(quiet);
    bool interactive = false;
    // An older request stops here, so the user is not prompted on its behalf.
    if (error && error->first == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" &&
        !self->superseded(id)) {
      if (auto* del = self->alive(d)) del->needsUserApproval(id);
      // Changes how a later AccessDenied is read: code 11 (the user declined) instead of 13
      // (refused without asking).
      interactive = true;
      // Repeats both calls from the start, even if enabling had gone through and only the start
      // needed authorisation.
      auto asking = offload(self->pool, [self] { return self->enableAndStart(true); });
      error = co_await std::move(asking);
    }
    // Comes before both the error and the success, so a request overtaken during the bus calls
    // reports code 12 even if the unit was started.
    if (self->superseded(id)) {
      self->fail(id, d, Code::requestSuperseded, "a newer request took its place");
    } else if (error) {
      self->fail(id, d, codeFor(error->first, interactive), error->first + ": " + error->second);
    } else if (auto* del = self->alive(d)) {
      del->finished(id, Result::completed, 0);
    }
  }
};

// A loaded unit always gives a build, though not always an enabled one: "enabled" with "active" is
// enabled, "disabled" with "active" is not, and "deactivating" sets `uninstalling` instead.
std::optional<InstalledService> SystemdServiceInstaller::buildFrom(const UnitStates& states) {
  if (states.load != "loaded") return std::nullopt;
  InstalledService b;
  const bool enabledFile = states.file == "enabled" || states.file == "enabled-runtime" || states.file == "static";
  b.enabled = enabledFile && states.active == "active";
  b.uninstalling = states.active == "deactivating";
  return b;
}

// Names not listed here, including the Timeout and Disconnected names that `call` fills in, map to
// `unknown`.
long SystemdServiceInstaller::codeFor(std::string_view name, bool interactive) {
  if (name == "org.freedesktop.DBus.Error.AccessDenied" || name == "org.freedesktop.DBus.Error.AuthFailed") {
    // Allowed to ask, the user was asked and said no (or dismissed the prompt); else polkit refused
    // without asking.
    return interactive ? Code::requestCanceled : Code::authorizationRequired;
  }
  if (name == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" ||
      name == "org.freedesktop.systemd1.UnitMasked")
    return Code::authorizationRequired;
  if (name == "org.freedesktop.systemd1.NoSuchUnit" || name == "org.freedesktop.DBus.Error.FileNotFound" ||
      name == "org.freedesktop.systemd1.LoadFailed" || name == "org.freedesktop.systemd1.BadUnitSetting")
    return Code::extensionNotFound;
  return Code::unknown;
}

SystemdServiceInstaller::SystemdServiceInstaller(asio::any_io_executor executor, BlockingPool& pool, Options options)
    : impl_(std::make_shared<Impl>(executor, pool, std::move(options))), tasks_(executor) {}

// Clears the delegates before the members go, so nothing that still resumes can reach one.
SystemdServiceInstaller::~SystemdServiceInstaller() { impl_->live.clear(); }

ServiceInstaller::RequestId SystemdServiceInstaller::submitActivation(Delegate& delegate) {
  const RequestId id = ++impl_->next;
  impl_->live.insert(&delegate);
  // Set at submission, not when the coroutine runs, so an older install sees it at its very next
  // check.
  impl_->newestActivation = id;
  tasks_.spawn(Impl::activation(impl_, id, &delegate));
  return id;
}

ServiceInstaller::RequestId SystemdServiceInstaller::submitProperties(Delegate& delegate) {
  const RequestId id = ++impl_->next;
  impl_->live.insert(&delegate);
  tasks_.spawn(Impl::properties(impl_, id, &delegate));
  return id;
}

// Stops the reports only; bus calls already on the pool run on, and the unit may still be enabled
// and started.
void SystemdServiceInstaller::forget(Delegate& delegate) { impl_->live.erase(&delegate); }

}  // namespace wren
