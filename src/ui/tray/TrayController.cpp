/*
 * Joins the tray icon, the panel's model and the panel's window: signals from the icon and the
 * model become window changes or calls to the hooks. The icon's path runs from the adapter's
 * change signal to refresh(), which derives a kind and redraws only when it differs from the kind
 * last shown. The panel's path runs from a click to openPanel(), which makes the window when there
 * is none, places it, tells the model and shows it. Closing only hides the window, so the same one
 * serves the next opening.
 */
#include "ui/tray/TrayController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <utility>

#include "core/text/TextLookup.h"
#include "ui/adapter/ModelAdapter.h"
#include "ui/tray/TrayPanelModel.h"
#include "ui/tray/TrayPanelPlacement.h"
#include "ui/tray/TrayStatusItem.h"

namespace wren::ui {
namespace {

Q_LOGGING_CATEGORY(lcTrayPanel, "wren.tray")

const char* const panelUrl = "qrc:/qt/qml/Wren/Ui/qml/TrayPanel.qml";

}  // namespace

TrayController::TrayController(ModelAdapter* adapter, QQmlEngine* engine, std::function<void()> quit, QObject* parent)
    : TrayController(adapter, engine, std::move(quit), QDBusConnection::sessionBus(), parent) {}

TrayController::TrayController(ModelAdapter* adapter, QQmlEngine* engine, std::function<void()> quit,
                               QDBusConnection bus, QObject* parent)
    : QObject(parent),
      adapter_(adapter),
      engine_(engine),
      quit_(std::move(quit)),
      item_(std::make_unique<TrayStatusItem>(std::move(bus), QStringLiteral("wren"))),
      panel_(std::make_unique<TrayPanelModel>()) {
  panel_->setAdapter(adapter);
  connect(item_.get(), &TrayStatusItem::hostPresentChanged, this, &TrayController::trayHostPresentChanged);
  connect(item_.get(), &TrayStatusItem::activated, this, [this](int x, int y) {
    if (panelOpen()) closePanel();
    else openPanel(QPoint(x, y));
  });
  connect(item_.get(), &TrayStatusItem::secondaryActivated, this, [this] { run(hooks_.openMain); });
  connect(panel_.get(), &TrayPanelModel::openMainRequested, this, [this] {
    closePanel();
    run(hooks_.openMain);
  });
  connect(panel_.get(), &TrayPanelModel::settingsRequested, this, [this] {
    closePanel();
    run(hooks_.openSettings);
  });
  // No close here: the panel model sends openMainRequested straight after this signal, and that
  // handler closes the panel.
  connect(panel_.get(), &TrayPanelModel::setupRequested, this, [this] { run(hooks_.presentSetup); });
  connect(panel_.get(), &TrayPanelModel::quitRequested, this, [this] {
    closePanel();
    run(quit_);
  });
  connect(panel_.get(), &TrayPanelModel::closeRequested, this, &TrayController::closePanel);
  if (adapter_) connect(adapter_, &ModelAdapter::changed, this, &TrayController::refresh);
  refresh();
}

// The window goes first, while the panel model it holds as a property still exists; the members
// are destroyed only after this body. Deleting null is harmless when the panel never opened.
TrayController::~TrayController() { delete window_.data(); }

void TrayController::setHooks(Hooks hooks) {
  hooks_ = std::move(hooks);
  panel_->setSetupFacts(hooks_.setupFacts);
  // New hooks may give another colour for the same kind, which refresh() would skip if the shown
  // kind were kept.
  shownKind_.reset();
  refresh();
}

bool TrayController::trayHostPresent() const { return item_->hostPresent(); }

bool TrayController::trayHostKnown() const { return item_->hostKnown(); }

bool TrayController::panelOpen() const { return window_ && window_->isVisible(); }

void TrayController::run(const std::function<void()>& hook) {
  if (hook) hook();
}

void TrayController::redrawIcon() {
  shownKind_.reset();
  refresh();
}

void TrayController::refresh() {
  if (!adapter_) return;
  const AppModel& m = adapter_->model();
  kind_ = TrayIconArt::kindFor(m.tunnel().state(), m.isSignedIn(),
                               hooks_.setupFacts ? hooks_.setupFacts() : TraySetupFacts{});
  // An empty shownKind_ equals no kind, so the first pass and the pass after a reset both draw.
  if (shownKind_ == kind_) return;
  shownKind_ = kind_;
  const QColor color =
      hooks_.iconColor ? hooks_.iconColor() : QGuiApplication::palette().color(QPalette::WindowText);
  SniPixmaps pixmaps;
  // One picture per scale, 20 x 16, 30 x 24 and 40 x 32 pixels, so the tray host can pick the
  // nearest size.
  for (double scale : {1.0, 1.5, 2.0}) pixmaps.append(SniPixmap::from(TrayIconArt::image(kind_, scale, color)));
  item_->setIcon(pixmaps);
  item_->setToolTip(QStringLiteral("Wren VPN"),
                    QString::fromStdString(L(TrayIconArt::description(kind_).toStdString())));
  item_->setStatus(kind_ == TrayIconKind::attention ? QStringLiteral("NeedsAttention") : QStringLiteral("Active"));
}

void TrayController::makeWindow() {
  if (window_ || !engine_) return;
  QQmlComponent component(engine_, QUrl(QString::fromLatin1(panelUrl)));
  // The model is set as an initial property, so the panel's bindings find it when they are first
  // evaluated.
  QObject* made = component.createWithInitialProperties({{QStringLiteral("panel"), QVariant::fromValue(panel_.get())}});
  window_ = qobject_cast<QQuickWindow*>(made);
  if (!window_) {
    qCWarning(lcTrayPanel, "the tray panel did not load: %s", qPrintable(component.errorString()));
    delete made;
    return;
  }
  // Keeps the QML engine's garbage collector from deleting the window, which the destructor
  // deletes.
  QQmlEngine::setObjectOwnership(window_, QQmlEngine::CppOwnership);
  window_->setFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
  // Closes when focus moves elsewhere, once it has had it.
  connect(window_, &QWindow::activeChanged, this, [this] {
    if (!window_) return;
    if (window_->isActive()) {
      wasActive_ = true;
    } else if (wasActive_) {
      closePanel();
    }
  });
  connect(window_, &QWindow::visibleChanged, this, [this] {
    if (window_ && !window_->isVisible()) {
      // The next opening starts afresh: the window must gain focus again before losing it can
      // close the panel.
      wasActive_ = false;
      Q_EMIT panelClosed();
    }
  });
}

void TrayController::openPanel(QPoint iconPoint) {
  makeWindow();
  if (!window_ || window_->isVisible()) return;
  auto onScreen = [](QPoint p) { return QGuiApplication::screenAt(p) != nullptr; };
  const auto anchor = TrayPanelPlacement::anchor(iconPoint, std::optional<QPoint>(QCursor::pos()), onScreen);
  // Without a usable anchor the primary screen is taken, and place() gets the empty anchor to
  // choose the fallback position.
  QScreen* screen = anchor ? QGuiApplication::screenAt(*anchor) : QGuiApplication::primaryScreen();
  if (screen) {
    window_->setScreen(screen);
    window_->setPosition(TrayPanelPlacement::place(window_->size(), anchor, screen->availableGeometry()));
  }
  // Comes before show(), so a highlight left from the last opening is gone when the window
  // appears.
  panel_->shown();
  window_->show();
  window_->raise();
  window_->requestActivate();
  Q_EMIT panelOpened();
}

void TrayController::closePanel() {
  if (window_ && window_->isVisible()) window_->hide();
}

}  // namespace wren::ui
