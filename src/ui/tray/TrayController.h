#pragma once
// The tray: the StatusNotifierItem icon and the panel it opens. Made once by the composition root,
// after the model's adapter and the QML engine, and kept for the life of the app:
//
//   wren::ui::TrayController tray(&adapter, &engine, [&] { quitRequest(); });
//   tray.setHooks({.openMain = [&] { showMainWindow(); }, .openSettings = [&] { showSettings(); },
//                  .presentSetup = [&] { setup.present(); },
//                  .setupFacts = [&] { return wren::ui::TraySetupFacts{setup.isInApplications(),
//                                       setup.isReady(), setup.ext() == DirectSetup::Extension::unknown}; }});
//   setupChanged -> tray.refresh();          // whenever the set-up model publishes a change
//   QObject::connect(&tray, &TrayController::trayHostPresentChanged, ...);
//
// A click on the icon opens the panel (a frameless window 320 wide) by the icon, else by the
// pointer, else in the screen's top right corner; it closes when it loses focus, on Escape with
// nothing highlighted, and before it opens the main window or the settings.
//
// `trayHostPresent()` is false while no tray host shows the icon (no StatusNotifierWatcher on the
// bus, as on GNOME without its extension): the app then keeps the main window as its entry point
// (closing it must not leave an invisible app). The controller never changes the "show in menu
// bar" setting for that reason; that choice stays the user's.
//
// GUI thread.

#include <QColor>
#include <QDBusConnection>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "ui/tray/TrayIconArt.h"

class QQmlEngine;
class QQuickWindow;

namespace wren::ui {

class ModelAdapter;
class TrayPanelModel;
class TrayStatusItem;

class TrayController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool trayHostPresent READ trayHostPresent NOTIFY trayHostPresentChanged)

 public:
  struct Hooks {
    /// Opens and raises the main window.
    std::function<void()> openMain;
    std::function<void()> openSettings;
    /// Shows the set-up pages again (the main window opens after it).
    std::function<void()> presentSetup;
    /// What the set-up model knows; without it the set-up counts as done.
    std::function<TraySetupFacts()> setupFacts;
    /// The icon's colour (`TrayIconArt::colorForBar` of the tray host's theme); the application
    /// palette's window text by default.
    std::function<QColor()> iconColor;
  };

  /// `quit`: the app's one quit request (the panel's "Quit"). The icon goes on the session bus.
  TrayController(ModelAdapter* adapter, QQmlEngine* engine, std::function<void()> quit, QObject* parent = nullptr);
  /// The same on another bus (tests use a private one).
  TrayController(ModelAdapter* adapter, QQmlEngine* engine, std::function<void()> quit, QDBusConnection bus,
                 QObject* parent = nullptr);
  ~TrayController() override;

  void setHooks(Hooks hooks);

  bool trayHostPresent() const;
  /// Whether the first check for a tray host has ended; `trayHostPresentChanged` says so.
  bool trayHostKnown() const;
  TrayIconKind iconKind() const { return kind_; }
  TrayStatusItem& statusItem() { return *item_; }
  TrayPanelModel& panelModel() { return *panel_; }
  /// The panel's window; none until it first opens.
  QQuickWindow* panelWindow() const { return window_; }
  bool panelOpen() const;

  /// Opens the panel by `iconPoint` (a null point: the host gave none).
  void openPanel(QPoint iconPoint = {});
  void closePanel();

 public Q_SLOTS:
  /// Reads the model and the set-up facts again: call when the set-up model changed.
  void refresh();
  /// Draws the icon again in the colour the hook gives now: call when the tray's theme changed.
  void redrawIcon();

 Q_SIGNALS:
  void trayHostPresentChanged(bool present);
  void panelOpened();
  void panelClosed();

 private:
  void makeWindow();
  void run(const std::function<void()>& hook);

  QPointer<ModelAdapter> adapter_;
  QQmlEngine* engine_;
  std::function<void()> quit_;
  Hooks hooks_;
  std::unique_ptr<TrayStatusItem> item_;
  std::unique_ptr<TrayPanelModel> panel_;
  QPointer<QQuickWindow> window_;
  std::optional<TrayIconKind> shownKind_;
  TrayIconKind kind_ = TrayIconKind::off;
  bool wasActive_ = false;
};

}  // namespace wren::ui
