#include "PortalUrlOpener.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <boost/asio/post.hpp>

#include "core/platform/Platform.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/TaskSet.h"
#include "platform/desktop/XdgOpen.h"

namespace wren::ui {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");

// Waits on the pool for the opener program's answer; a failure is told on the task's executor.
boost::asio::awaitable<void> awaitOpenerAnswer(BlockingPool& pool, std::function<bool()> wait,
                                               std::function<void()> failed) {
  auto waiting = offload(pool, std::move(wait));
  const bool opened = co_await std::move(waiting);
  if (!opened) failed();
}
}  // namespace

// The waits for opener programs' answers; gone with the opener, which cancels those still running.
struct PortalUrlOpener::Watch {
  Watch(BlockingPool& p, boost::asio::any_io_executor m, std::chrono::milliseconds s)
      : pool(p), main(m), settle(s), tasks(std::move(m)) {}
  BlockingPool& pool;
  boost::asio::any_io_executor main;
  std::chrono::milliseconds settle;
  TaskSet tasks;

  // Starts the opener program for `url`; false when it could not start. Its later failure runs `failed`.
  bool start(XdgOpen& opener, const std::string& url, std::function<void()> failed) {
    auto wait = opener.start(url, settle);
    if (!wait) return false;
    tasks.spawn(awaitOpenerAnswer(pool, std::move(wait), std::move(failed)));
    return true;
  }
};

PortalUrlOpener::PortalUrlOpener(std::optional<QDBusConnection> bus, std::shared_ptr<XdgOpen> fallback,
                                 BlockingPool* pool, boost::asio::any_io_executor main,
                                 std::chrono::milliseconds settleFor)
    : bus_(std::move(bus)), fallback_(std::move(fallback)) {
  if (pool && main) watch_ = std::make_shared<Watch>(*pool, std::move(main), settleFor);
}

PortalUrlOpener::~PortalUrlOpener() = default;

bool PortalUrlOpener::open(const std::string& url) { return openWatched(url, {}); }

bool PortalUrlOpener::openWatched(const std::string& url, std::function<void()> failed) {
  if (!Platform::isOpenable(url)) return false;
  // Only a caller that listens, and an opener that can wait off the GUI thread, learns a failure.
  std::weak_ptr<Watch> watch;
  if (failed && watch_) watch = watch_;
  if (bus_ && bus_->isConnected() && bus_->interface() && bus_->interface()->isServiceRegistered(portalService)) {
    auto call = QDBusMessage::createMethodCall(portalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                               QStringLiteral("org.freedesktop.portal.OpenURI"),
                                               QStringLiteral("OpenURI"));
    // No parent window identifier: the portal places its dialog, if any, by itself.
    call << QString() << QString::fromStdString(url) << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call));
    auto fallback = fallback_;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, fallback, url, watch, failed](QDBusPendingCallWatcher*) {
                       watcher->deleteLater();
                       if (!watcher->isError()) return;
                       // The portal refused: the opener program is the last way, and its outcome is the
                       // outcome of this open.
                       if (auto w = watch.lock()) {
                         if (!fallback || !w->start(*fallback, url, failed)) boost::asio::post(w->main, failed);
                       } else if (fallback) {
                         fallback->open(url);
                       }
                     });
    return true;
  }
  if (!fallback_) return false;
  if (auto w = watch.lock()) return w->start(*fallback_, url, std::move(failed));
  return fallback_->open(url);
}

}  // namespace wren::ui
