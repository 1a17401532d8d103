/*
 * Lets the first client of a session hold one bus name and lets a later one reach it. A start that
 * loses claim() can pass its request on with forward(). The holder exports an Adaptor, whose slots
 * turn incoming bus calls into the activated signal. owned_ records whether this process holds the
 * name, so claim() and release() can be repeated without touching the bus again.
 */
#include "ui/app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QUrl>

namespace wren::ui {
namespace {

Q_LOGGING_CATEGORY(lcInstance, "wren.instance")

const QString objectPath = QStringLiteral("/Client");
const QString interfaceName = QStringLiteral("wren.Client");

}  // namespace

// The object the running instance exports: only these two slots are reachable over the bus.
class SingleInstance::Adaptor final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "wren.Client")

 public:
  explicit Adaptor(SingleInstance& owner) : owner_(owner) {}

 public Q_SLOTS:
  Q_SCRIPTABLE void Activate() { Q_EMIT owner_.activated(QString()); }
  Q_SCRIPTABLE void Open(const QString& address) {
    // An empty string already means plain activation in the signal, so an empty Open must not be
    // passed on as one.
    if (address.isEmpty()) {
      qCInfo(lcInstance, "an empty address was handed over; ignored");
      return;
    }
    Q_EMIT owner_.activated(address);
  }

 private:
  SingleInstance& owner_;
};

SingleInstance::SingleInstance(QDBusConnection bus, const QString& prefix, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), service_(prefix + QStringLiteral(".Client")) {}

SingleInstance::~SingleInstance() {
  release();
}

bool SingleInstance::claim() {
  if (owned_) return true;
  if (!bus_.isConnected()) return false;
  auto* busInterface = bus_.interface();
  if (!busInterface) return false;
  // Without queueing, a second client learns at once that the name is taken, instead of inheriting
  // it when the first one ends.
  auto reply = busInterface->registerService(service_, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) return false;
  adaptor_ = std::make_unique<Adaptor>(*this);
  if (!bus_.registerObject(objectPath, adaptor_.get(), QDBusConnection::ExportScriptableSlots)) {
    qCWarning(lcInstance, "the instance object could not be exported");
  }
  owned_ = true;
  return true;
}

bool SingleInstance::forward(const QString& address, int timeoutMs) {
  if (!bus_.isConnected()) return false;
  auto call =
      address.isEmpty()
          ? QDBusMessage::createMethodCall(service_, objectPath, interfaceName, QStringLiteral("Activate"))
          : QDBusMessage::createMethodCall(service_, objectPath, interfaceName, QStringLiteral("Open"));
  if (!address.isEmpty()) call << address;
  auto reply = bus_.call(call, QDBus::Block, timeoutMs);
  // An error or a timeout comes back as another message type, so true means the slot itself
  // replied.
  return reply.type() == QDBusMessage::ReplyMessage;
}

// Clearing owned_ first makes the destructor's later call do nothing, and the object leaves the
// bus before the adaptor is destroyed.
void SingleInstance::release() {
  if (!owned_) return;
  owned_ = false;
  bus_.unregisterObject(objectPath);
  if (auto* busInterface = bus_.interface()) busInterface->unregisterService(service_);
  adaptor_.reset();
}

bool SingleInstance::isOurAddress(const QString& address) {
  const QUrl url(address);
  return url.isValid() && url.scheme().compare(QStringLiteral("ruvoroz"), Qt::CaseInsensitive) == 0;
}

}  // namespace wren::ui

#include "SingleInstance.moc"
