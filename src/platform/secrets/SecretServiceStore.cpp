/*
 * Keeps secrets in the desktop's Secret Service through libsecret, one item per account under a
 * common service name. Each public operation takes the mutex, connects on first need, starts a
 * time limit and makes its blocking calls under that limit. Failures become a reported line and a
 * failed result rather than an exception. Operations refuse where a prompt to unlock or create a
 * keyring would otherwise be needed.
 */
#include "platform/secrets/SecretServiceStore.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace wren {
namespace {

// libsecret's synchronous calls wait on D-Bus for up to 25 seconds (longer when a prompt is
// shown); this cancels the call when the bound runs out.
class Bound {
 public:
  explicit Bound(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    // Started in the constructor body, when the mutex, the condition variable and done_ already
    // exist, since the thread uses them at once.
    watchdog_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      // wait_for returns the predicate's value, so the cancel happens only if the time ran out
      // with done_ still false; a spurious wake-up just waits on.
      if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    });
  }
  // The order is needed: setting done_ and notifying lets the thread leave at once rather than sit
  // out the limit, and joining before the unref keeps the cancellable alive while the thread may
  // still cancel it.
  ~Bound() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    watchdog_.join();
    g_object_unref(cancellable_);
  }
  // The thread holds this object's address, so the object must stay where it was built.
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watchdog_;
};

// Cancellation comes only from Bound here, so it is worded as a timeout. The fallback serves for a
// null error or one without a message.
std::string errorText(const GError* error, const char* fallback) {
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return "no answer within the time limit";
  return error && error->message ? error->message : fallback;
}

// Checked before any libsecret call, so that a machine without a session bus gets a quick refusal.
// A non-empty address is taken as it is; only the fallback path is tested for being a socket.
bool sessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // GLib's fallback when the variable is unset; anything beyond it would try to launch a bus.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  std::string socket = std::string(runtime) + "/bus";
  return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// The mutex is held through the whole of an operation, D-Bus waits included, so calls from several
// threads run one after another.
struct SecretServiceStore::Impl {
  Options options;
  std::mutex mutex;
  // Null until a connection succeeds; then an owned reference, kept until the store is destroyed.
  SecretService* service = nullptr;
  SecretSchema* schema = nullptr;
  // Same attributes, any schema name: the erase reaches items of ours whatever wrote them.
  SecretSchema* anySchema = nullptr;
  std::string label;

  void report(const std::string& line) const {
    if (options.report) {
      options.report(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }

  // Connects and opens a transfer session when not yet done. Called with the mutex held.
  bool connect(const char* purpose) {
    // A failed attempt leaves service null, so the next operation tries again; a successful one is
    // reused.
    if (service) return true;
    if (!sessionBusConfigured()) {
      report(std::string("keychain: ") + purpose + " failed: no D-Bus session bus");
      return false;
    }
    Bound bound(options.bound);
    GError* error = nullptr;
    SecretService* s = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                bound.get(), &error);
    if (!s) {
      report(std::string("keychain: ") + purpose +
             " failed: cannot reach the Secret Service: " + errorText(error, "unknown error"));
      g_clear_error(&error);
      return false;
    }
    // A bus that goes away must not end the process (GLib's default for the session bus).
    if (GDBusConnection* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(s)))
      g_dbus_connection_set_exit_on_close(connection, FALSE);
    // Gives calls made on this proxy without a timeout of their own the same limit, in
    // milliseconds.
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(s), static_cast<gint>(options.bound.count()));
    service = s;
    return true;
  }

  // Storing into a default collection that is locked or missing would ask the user to unlock or
  // create a keyring; refuse instead. Called with the mutex held and a connection.
  bool defaultCollectionUsable(const std::string& what, GCancellable* cancellable) {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
    // A null result without an error means that no collection has the default alias, hence the two
    // messages.
    if (!collection) {
      report("keychain: " + what + " failed: " +
             (error ? errorText(error, "") : std::string("the Secret Service has no default collection")));
      g_clear_error(&error);
      return false;
    }
    bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    if (locked) report("keychain: " + what + " failed: the Secret Service's default collection is locked");
    return !locked;
  }

  // The table frees its keys and values with g_free, so both must be GLib copies. A string_view
  // need not end in NUL, which is why the account is copied by length. The caller owns the
  // returned table and must unref it.
  GHashTable* attributes(std::string_view account) const {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"),
                        g_strndup(options.service.data(), options.service.size()));
    g_hash_table_insert(table, g_strdup("account"), g_strndup(account.data(), account.size()));
    return table;
  }
};

SecretServiceStore::SecretServiceStore(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  std::string schemaName = impl_->options.service + ".Keychain";
  // The attribute list is variadic, pairs of name and type closed by nullptr; its names must match
  // the keys that attributes() inserts.
  impl_->schema =
      secret_schema_new(schemaName.c_str(), SECRET_SCHEMA_NONE, "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
                        "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  impl_->anySchema =
      secret_schema_new(schemaName.c_str(), SECRET_SCHEMA_DONT_MATCH_NAME, "service",
                        SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
}

SecretServiceStore::~SecretServiceStore() {
  // Still null when no operation ever connected.
  if (impl_->service) g_object_unref(impl_->service);
  secret_schema_unref(impl_->schema);
  secret_schema_unref(impl_->anySchema);
}

bool SecretServiceStore::probe() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->connect("probe")) return false;
  // The limit starts afresh here, as connect() used one of its own, so a first call can take about
  // twice the configured time.
  Bound bound(impl_->options.bound);
  return impl_->defaultCollectionUsable("probe", bound.get());
}

SecretServiceStore::Lookup SecretServiceStore::lookup(std::string_view account) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->connect("read")) return {Status::failed, {}};
  Bound bound(impl_->options.bound);
  GError* error = nullptr;
  GHashTable* attrs = impl_->attributes(account);
  // A search that does not unlock: a locked item reads as a failure rather than a prompt.
  GList* items = secret_service_search_sync(impl_->service, impl_->schema, attrs, SECRET_SEARCH_LOAD_SECRETS,
                                            bound.get(), &error);
  g_hash_table_unref(attrs);
  const std::string what = "read of " + std::string(account);
  // The error decides, not the list: an empty list is a normal answer and means that the account
  // has no item.
  if (error) {
    impl_->report("keychain: " + what + " failed: " + errorText(error, "unknown error"));
    g_clear_error(&error);
    g_list_free_full(items, g_object_unref);
    return {Status::failed, {}};
  }
  if (!items) return {Status::missing, {}};
  // Should several items match, the first one is used.
  auto* item = static_cast<SecretItem*>(items->data);
  // secret_item_get_secret returns a reference of its own, so the value outlives the list freed on
  // the next line.
  SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
  g_list_free_full(items, g_object_unref);
  if (!value) {
    impl_->report("keychain: " + what + " failed: the item is locked");
    return {Status::failed, {}};
  }
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  // The bytes are copied here, before the unref releases the memory that data points into.
  Lookup result{Status::found, std::vector<std::uint8_t>(data, data + length)};
  secret_value_unref(value);
  return result;
}

bool SecretServiceStore::store(std::string_view account, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->connect("write")) return false;
  Bound bound(impl_->options.bound);
  // Must come before the store call, which could otherwise raise a prompt.
  if (!impl_->defaultCollectionUsable("write of " + std::string(account), bound.get())) return false;
  GError* error = nullptr;
  GHashTable* attrs = impl_->attributes(account);
  static const char empty = '\0';
  // An empty span may have a null data pointer, so a static byte stands in for it, with length 0.
  SecretValue* value = secret_value_new(bytes.empty() ? &empty : reinterpret_cast<const gchar*>(bytes.data()),
                                        static_cast<gssize>(bytes.size()), "application/octet-stream");
  std::string label = impl_->options.service + " " + std::string(account);
  // libsecret updates an item that has the same attributes, so storing an account again replaces
  // its secret.
  gboolean ok = secret_service_store_sync(impl_->service, impl_->schema, attrs, SECRET_COLLECTION_DEFAULT,
                                          label.c_str(), value, bound.get(), &error);
  secret_value_unref(value);
  g_hash_table_unref(attrs);
  if (!ok) {
    impl_->report("keychain: write of " + std::string(account) +
                  " failed: " + errorText(error, "unknown error"));
    g_clear_error(&error);
    return false;
  }
  return true;
}

bool SecretServiceStore::clear(std::string_view account) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->connect("delete")) return false;
  Bound bound(impl_->options.bound);
  GError* error = nullptr;
  GHashTable* attrs = impl_->attributes(account);
  secret_service_clear_sync(impl_->service, impl_->schema, attrs, bound.get(), &error);
  g_hash_table_unref(attrs);
  // Success is judged by the error alone: libsecret's return value is also false when nothing
  // matched, and deleting an absent account counts as done.
  if (error) {
    impl_->report("keychain: delete of " + std::string(account) +
                  " failed: " + errorText(error, "unknown error"));
    g_clear_error(&error);
    return false;
  }
  return true;
}

bool SecretServiceStore::clearAll() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->connect("erase")) return false;
  Bound bound(impl_->options.bound);
  GError* error = nullptr;
  // Without an account attribute, the search matches the items of every account under this
  // service.
  GHashTable* attrs = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attrs, g_strdup("service"), g_strdup(impl_->options.service.c_str()));
  secret_service_clear_sync(impl_->service, impl_->anySchema, attrs, bound.get(), &error);
  g_hash_table_unref(attrs);
  if (error) {
    impl_->report("keychain: erase failed: " + errorText(error, "unknown error"));
    g_clear_error(&error);
    return false;
  }
  return true;
}

}  // namespace wren
