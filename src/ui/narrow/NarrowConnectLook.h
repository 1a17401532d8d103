#pragma once
// The narrow connect screen for QML: the arrangement for the offered size, the hero, the address rows,
// the location card, the server tile, the quick-location chips and the session line, recomputed on
// every change the adapter reports and on every change of the offered size. The session line's clock
// ticks and its counters are asked for once a second while `sessionShown` is set by the view.
// GUI thread.

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/model/ModelTunnel.h"
#include "ui/adapter/ModelLook.h"
#include "ui/narrow/NarrowConnect.h"

namespace wren::ui {

class NarrowConnectLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  // Inputs from the view.
  Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
  Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY changed)
  Q_PROPERTY(bool largeText READ largeText WRITE setLargeText NOTIFY changed)
  /// The quiet look (the process's switch unless the view sets it).
  Q_PROPERTY(bool quiet READ quiet WRITE setQuiet NOTIFY changed)
  /// The new-look column in place of the phone and quiet columns (the process's switch, which is off,
  /// unless the view sets it).
  Q_PROPERTY(bool newLook READ newLook WRITE setNewLook NOTIFY changed)
  /// The chip strip is on screen; leaving it forgets the frozen order.
  Q_PROPERTY(bool stripShown READ stripShown WRITE setStripShown NOTIFY stripShownChanged)
  /// The session line is on screen: its clock ticks, and counters are asked for unless the line is
  /// the clock alone (`countersWanted` false).
  Q_PROPERTY(bool sessionShown READ sessionShown WRITE setSessionShown NOTIFY sessionShownChanged)
  Q_PROPERTY(bool countersWanted READ countersWanted WRITE setCountersWanted NOTIFY sessionShownChanged)
  /// The connection details page is pushed over the screen: the address line and the address rows
  /// set it, the page's close button and Escape clear it. False whenever the screen is made.
  Q_PROPERTY(bool showDetails READ showDetails WRITE setShowDetails NOTIFY changed)

  /// 0 phone, 1 regular column, 2 wide dashboard.
  Q_PROPERTY(int layout READ layout NOTIFY changed)
  Q_PROPERTY(qreal headerWidth READ headerWidth NOTIFY changed)
  /// The hero of each column by its name ("phone", "quiet", "regular", "wide", "new"), each {compact,
  /// diameter, title, detail, failed, offer, offerFailure, addressLine, newLook, line}: recomputed on
  /// every change of the model and of the offered size.
  Q_PROPERTY(QVariantMap heroes READ heroes NOTIFY changed)
  /// The new-look column: {gap, busy}.
  Q_PROPERTY(QVariantMap newColumn READ newColumn NOTIFY changed)
  Q_PROPERTY(int shownKind READ shownKind NOTIFY changed)
  Q_PROPERTY(bool paused READ paused NOTIFY changed)
  /// "Your IP now" or "Current IP" (English), the address (English or an address), the badge.
  Q_PROPERTY(QString addressTitle READ addressTitle NOTIFY changed)
  Q_PROPERTY(QString address READ address NOTIFY changed)
  Q_PROPERTY(QVariantMap badge READ badge NOTIFY changed)
  Q_PROPERTY(QVariantMap tile READ tile NOTIFY changed)
  Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
  /// [{id, name, code, down, current, accessibleName}], the selected server first.
  Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
  /// The new look's chip row: the chips less the selected server.
  Q_PROPERTY(QVariantList newChips READ newChips NOTIFY changed)
  /// Signed out: [{code, name, down, accessibleName}] of the public locations but the first.
  Q_PROPERTY(QVariantList publicChips READ publicChips NOTIFY changed)
  /// The wide grid: the fleet less the selected server, or the public chips.
  Q_PROPERTY(QVariantList wideChips READ wideChips NOTIFY changed)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  /// The session line may show: connected, no pause, the connection time known.
  Q_PROPERTY(bool sessionAvailable READ sessionAvailable NOTIFY changed)
  Q_PROPERTY(QString elapsed READ elapsed NOTIFY ticked)
  /// formatBytes of the counters, or "—" while none are known.
  Q_PROPERTY(QString down READ down NOTIFY ticked)
  Q_PROPERTY(QString up READ up NOTIFY ticked)
  Q_PROPERTY(bool hasCounters READ hasCounters NOTIFY ticked)

 public:
  explicit NarrowConnectLook(QObject* parent = nullptr);
  ~NarrowConnectLook() override;

  qreal width() const { return width_; }
  void setWidth(qreal w);
  qreal height() const { return height_; }
  void setHeight(qreal h);
  bool largeText() const { return largeText_; }
  void setLargeText(bool on);
  bool quiet() const { return quiet_; }
  void setQuiet(bool on);
  bool newLook() const { return newLook_; }
  void setNewLook(bool on);
  bool countersWanted() const { return countersWanted_; }
  void setCountersWanted(bool on);
  bool stripShown() const { return stripShown_; }
  void setStripShown(bool shown);
  bool sessionShown() const { return sessionShown_; }
  void setSessionShown(bool shown);
  bool showDetails() const { return showDetails_; }
  void setShowDetails(bool on);

  int layout() const { return static_cast<int>(NarrowConnect::layout(width_, largeText_)); }
  qreal headerWidth() const { return NarrowConnect::headerWidth(width_, largeText_); }
  QVariantMap heroes() const { return heroes_; }
  QVariantMap newColumn() const { return newColumn_; }
  QVariantList newChips() const { return newChips_; }
  int shownKind() const { return shownKind_; }
  bool paused() const { return paused_; }
  QString addressTitle() const { return addressTitle_; }
  QString address() const { return address_; }
  QVariantMap badge() const { return badge_; }
  QVariantMap tile() const { return tile_; }
  QVariantMap card() const { return card_; }
  QVariantList chips() const { return chips_; }
  QVariantList publicChips() const { return publicChips_; }
  QVariantList wideChips() const { return wideChips_; }
  bool signedIn() const { return signedIn_; }
  bool sessionAvailable() const { return since_.has_value(); }
  QString elapsed() const { return elapsed_; }
  QString down() const { return down_; }
  QString up() const { return up_; }
  bool hasCounters() const { return counters_.has_value(); }

  /// The connect control: resumes a pause, else connects or disconnects.
  Q_INVOKABLE void toggle();
  /// The offered location (the fallback after an unreachable failure, the suggestion while a start
  /// hangs).
  Q_INVOKABLE void takeOffer();
  /// A chip of the strip: nothing for the current one, the location-down notice for one that is down,
  /// else its selection.
  Q_INVOKABLE void chipTapped(const QString& id);
  /// A chip of the wide grid selects whatever the server's state (the model refuses a down one).
  Q_INVOKABLE void wideChipTapped(const QString& id);
  /// A public location's chip asks for sign-in.
  Q_INVOKABLE void publicChipTapped();
  /// The tile and the location card open the locations section.
  Q_INVOKABLE void openLocations();

 Q_SIGNALS:
  void changed();
  void ticked();
  void stripShownChanged();
  void sessionShownChanged();

 private:
  void recompute() override;
  /// The hero of one column from `hero_` and the facts: `tablet`, `wide`, `width` and `leading` as the
  /// column passes them.
  QVariantMap heroOf(bool tablet, bool wide, qreal width, bool leading, bool newLook) const;
  void placeHeroes();
  void tick();
  void askCounters();

  qreal width_ = 390;
  qreal height_ = 844;
  bool largeText_ = false;
  bool quiet_ = false;
  bool newLook_ = false;
  bool countersWanted_ = true;
  bool stripShown_ = false;
  bool sessionShown_ = false;
  bool showDetails_ = false;
  NarrowChipStrip strip_;
  ConnectStatus::Facts facts_;
  QVariantMap hero_;
  QVariantMap heroes_;
  QVariantMap newColumn_;
  QVariantList newChips_;
  int shownKind_ = 0;
  bool paused_ = false;
  bool signedIn_ = false;
  QString addressTitle_;
  QString address_;
  QVariantMap badge_;
  QVariantMap tile_;
  QVariantMap card_;
  QVariantList chips_;
  QVariantList publicChips_;
  QVariantList wideChips_;
  std::optional<ModelTunnel::WallTime> since_;
  QString elapsed_;
  QString down_;
  QString up_;
  std::optional<ModelTunnel::Counters> counters_;
  QTimer clock_;
  bool asking_ = false;
};

}  // namespace wren::ui
