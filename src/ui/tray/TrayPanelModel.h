#pragma once
// The tray panel as its QML sees it: the header's status, the main button, the location list with
// its keyboard highlight, the switches, the account row, and every action behind the panel's
// controls. QML binds to these and forwards keys and clicks; nothing is derived in QML.
//
// The keyboard highlight names an entry by its identifier, not by its row: when a sync adds or drops
// locations it stays on the same location, and it clears when that location is gone.
//
// GUI thread. Recomputes on the adapter's `changed()`; actions run through `ModelAdapter::run`.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/adapter/ModelLook.h"
#include "ui/connect/OtherVpnWatch.h"
#include "ui/tray/TrayIconArt.h"

namespace wren::ui {

class TrayPanelModel : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT

  // Header.
  Q_PROPERTY(QString title READ title NOTIFY changed)
  /// The dot's colour token: "textFaint", "amber", "mint" or "rose".
  Q_PROPERTY(QString dotTone READ dotTone NOTIFY changed)
  Q_PROPERTY(QString secondLine READ secondLine NOTIFY changed)
  /// The second line's colour token: "rose" for a failure, else "textDim".
  Q_PROPERTY(QString secondTone READ secondTone NOTIFY changed)
  /// Milliseconds since the epoch when the connected time starts; 0 while it is not shown.
  Q_PROPERTY(double connectedSinceMs READ connectedSinceMs NOTIFY changed)
  /// The connected time ("01:02:05"), ticking every second while `ticking` (the panel is shown).
  Q_PROPERTY(QString connectedTime READ connectedTime NOTIFY clockTicked)
  /// The panel is on screen: the connected time ticks and the other-VPN watch runs.
  Q_PROPERTY(bool ticking READ ticking WRITE setTicking NOTIFY tickingChanged)
  /// Another VPN app holds the traffic: its row stands in the second line's place (a failure's
  /// message still shows instead).
  Q_PROPERTY(bool otherVpnRow READ otherVpnRow NOTIFY changed)
  /// The row's warning with the other VPN's name when known, its button's label ("Open" or "VPN
  /// settings"), its tooltip and its spoken label; all looked up.
  Q_PROPERTY(QString otherVpnLine READ otherVpnLine NOTIFY changed)
  Q_PROPERTY(QString otherVpnOpenLabel READ otherVpnOpenLabel NOTIFY changed)
  Q_PROPERTY(QString otherVpnWhy READ otherVpnWhy NOTIFY changed)
  Q_PROPERTY(QString otherVpnMessage READ otherVpnMessage NOTIFY changed)

  // Main button and pause.
  /// "setup", "signIn", "connect", "cancel" or "disconnect".
  Q_PROPERTY(QString mainKind READ mainKind NOTIFY changed)
  Q_PROPERTY(QString mainLabel READ mainLabel NOTIFY changed)
  Q_PROPERTY(bool mainSolid READ mainSolid NOTIFY changed)
  Q_PROPERTY(bool canPause READ canPause NOTIFY changed)

  // Locations.
  Q_PROPERTY(QString locationsHeading READ locationsHeading NOTIFY changed)
  /// Each {id, fastest, country, city, name, down, enabled, selected, active, trailing, grade,
  /// accessibleName}; `trailing` is "shortcut", "unavailable", "check", "bars" or "". Changes only
  /// when a row does, so the list keeps its rows while the highlight moves.
  Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
  /// The rows drawn lit: the highlighted one, and the one under the pointer unless it is down.
  Q_PROPERTY(QStringList litIds READ litIds NOTIFY changed)
  Q_PROPERTY(int listHeight READ listHeight NOTIFY changed)
  /// The highlighted entry's identifier ("" for none) and its row (-1 for none).
  Q_PROPERTY(QString highlightedId READ highlightedId NOTIFY changed)
  Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY changed)
  /// The row or "account" under the pointer; set by the rows.
  Q_PROPERTY(QString hovered READ hovered WRITE setHovered NOTIFY changed)

  // Switches, attention line, account row.
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY changed)
  Q_PROPERTY(bool autoConnect READ autoConnect NOTIFY changed)
  Q_PROPERTY(bool blockTrackers READ blockTrackers NOTIFY changed)
  Q_PROPERTY(bool blockTrackersEnabled READ blockTrackersEnabled NOTIFY changed)
  Q_PROPERTY(bool attention READ attention NOTIFY changed)
  Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
  Q_PROPERTY(QString accountLabel READ accountLabel NOTIFY changed)

 public:
  static constexpr int width = 320;
  static constexpr int rowHeight = 30;
  static constexpr int visibleRows = 5;
  static constexpr int quickPauseMinutes = 15;

  struct Entry {
    std::string id;  ///< "fastest" or the location's id
    bool fastest = false;
    std::string country;  ///< two-letter code for a server; the location's country otherwise
    std::string flag;
    std::string city;
    bool down = false;
    bool selected = false;
    std::optional<int> grade;  ///< LatencyGrade's value, for servers with a signal
  };

  explicit TrayPanelModel(QObject* parent = nullptr);
  ~TrayPanelModel() override;

  /// Where the set-up model's facts come from (the tray controller hands them in); without it the
  /// set-up counts as done.
  void setSetupFacts(std::function<TraySetupFacts()> facts);

  /// The rows, in order: "fastest" when signed in with a fleet, then the location items.
  const std::vector<Entry>& rows() const { return entries_; }

  QString title() const;
  QString dotTone() const;
  QString secondLine() const;
  QString secondTone() const;
  double connectedSinceMs() const;
  QString connectedTime() const;
  bool ticking() const { return ticking_; }
  void setTicking(bool on);
  bool anotherVpn() const;
  bool otherVpnRow() const;
  QString otherVpnLine() const;
  QString otherVpnOpenLabel() const;
  QString otherVpnWhy() const;
  QString otherVpnMessage() const;
  QString mainKind() const;
  QString mainLabel() const;
  bool mainSolid() const;
  bool canPause() const;
  QString locationsHeading() const;
  QVariantList entries() const { return shownEntries_; }
  QStringList litIds() const;
  int listHeight() const;
  QString highlightedId() const { return highlighted_ ? QString::fromStdString(*highlighted_) : QString(); }
  int highlightedIndex() const;
  QString hovered() const { return hovered_; }
  void setHovered(const QString& id);
  bool signedIn() const;
  bool killSwitch() const;
  bool autoConnect() const;
  bool blockTrackers() const;
  bool blockTrackersEnabled() const;
  bool attention() const;
  QString avatar() const;
  QString accountLabel() const;

  /// "%02d:%02d:%02d" of whole seconds, hours not wrapped; negative reads as zero.
  Q_INVOKABLE static QString duration(double seconds);

  /// One key press while the panel has focus (a `Qt::Key`); true when the panel used it. Down and Up
  /// move the highlight, Escape clears it (or, with none, asks to close), Return and Enter press the
  /// main button.
  Q_INVOKABLE bool key(int key);
  /// Moves the highlight by `step`: from none, +1 goes to the first row and -1 to the last; clamped to
  /// the rows, no wrapping; nothing with no rows.
  Q_INVOKABLE void move(int step);
  /// Clears the highlight and returns true; with none, asks to close and returns false.
  Q_INVOKABLE bool escape();
  /// The main button (a click or Return).
  Q_INVOKABLE void pressMain();
  /// Connect, Cancel and Disconnect: picks the highlighted row if there is one, else toggles.
  Q_INVOKABLE void primary();
  /// A click on the row of `id` (rows that are down ignore clicks).
  Q_INVOKABLE void click(const QString& id);
  /// Acts on the row of `id`: the fastest location, a location, or sign-in when signed out.
  Q_INVOKABLE void pick(const QString& id);
  Q_INVOKABLE void pause();
  /// The other-VPN row's button: opens the other VPN app, else the VPN settings.
  Q_INVOKABLE void openOtherVpn();
  Q_INVOKABLE void setKillSwitch(bool on);
  Q_INVOKABLE void setAutoConnect(bool on);
  Q_INVOKABLE void setBlockTrackers(bool on);
  /// "All…" beside the heading: the main window on its locations page.
  Q_INVOKABLE void openAll();
  Q_INVOKABLE void openAccount();
  Q_INVOKABLE void openMain();
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void quit();
  /// The panel came on screen: a fresh highlight and an unforced sync.
  Q_INVOKABLE void shown();

 Q_SIGNALS:
  void changed();
  void entriesChanged();
  void clockTicked();
  void tickingChanged();
  /// Open and raise the main window.
  void openMainRequested();
  void settingsRequested();
  void quitRequested();
  /// Show the set-up pages again (then the main window opens).
  void setupRequested();
  /// Escape with nothing highlighted: the panel should close.
  void closeRequested();
  /// A model action was started: "toggle", "fastest", "select <id>", "pause", "dnsBlocking", "sync".
  void actionStarted(const QString& name);

 private:
  void recompute() override;
  void adapterReplaced() override;
  /// Follows the adapter's other-VPN watch, and holds it (its passes run) while the panel is on screen.
  void hookWatch();
  void runClock();
  void start(const QString& name, ModelAdapter::Action action);
  std::optional<std::size_t> indexOf(const std::string& id) const;
  TraySetupFacts setup() const;
  bool setupPending() const;
  TunnelState tunnelShown() const;

  QMetaObject::Connection watchConnection_;
  QPointer<OtherVpnWatch> held_;
  std::function<TraySetupFacts()> facts_;
  QVariantList buildEntries() const;

  std::vector<Entry> entries_;
  QVariantList shownEntries_;
  std::optional<std::string> highlighted_;
  QString hovered_;
  QTimer clock_;
  bool ticking_ = false;
};

}  // namespace wren::ui
