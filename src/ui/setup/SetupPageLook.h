#pragma once
// One set-up page as its frame draws it: the page is chosen by `page` ("move", "allow",
// "configuration", "ready"; "allow" with `allowed` is the overlay's short confirmation), its fields
// follow the set-up state handed in, and the buttons ask the set-up state for what the page's rules
// name.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "ui/setup/SetupPages.h"
#include "ui/setup/SetupState.h"

namespace wren::ui {

class SetupPageLook : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(wren::ui::SetupState* setup READ setup WRITE setSetup NOTIFY changed)
  Q_PROPERTY(QString page READ page WRITE setPage NOTIFY changed)
  Q_PROPERTY(bool allowed READ allowed WRITE setAllowed NOTIFY changed)

  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  /// "", "waiting", "done", "note".
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(bool reserveStatus READ reserveStatus NOTIFY changed)
  Q_PROPERTY(QString action READ action NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool hasLater READ hasLater NOTIFY changed)
  /// "", "firstLaunchNote", "steps", "stepsAndHelp", "openAtLogin".
  Q_PROPERTY(QString accessory READ accessory NOTIFY changed)
  /// "move", "settings", "settingsFinished", "configuration", "ready".
  Q_PROPERTY(QString art READ art NOTIFY changed)
  /// The two short steps, and the help page's instructions, for the set-up's guide.
  Q_PROPERTY(QStringList shortSteps READ shortSteps NOTIFY changed)
  Q_PROPERTY(QStringList guideSteps READ guideSteps NOTIFY changed)

 public:
  explicit SetupPageLook(QObject* parent = nullptr);

  SetupState* setup() const { return setup_; }
  void setSetup(SetupState* v);
  QString page() const { return page_; }
  void setPage(const QString& v);
  bool allowed() const { return allowed_; }
  void setAllowed(bool v);

  QString title() const;
  QString message() const;
  QString status() const;
  QString statusText() const;
  bool reserveStatus() const { return frame().reserveStatus; }
  QString action() const;
  bool busy() const { return frame().busy; }
  bool hasLater() const { return frame().later != SetupPages::Action::none; }
  QString accessory() const;
  QString art() const;
  QStringList shortSteps() const;
  QStringList guideSteps() const;

  SetupPages::Frame frame() const;

  /// The main button (Return); nothing while busy.
  Q_INVOKABLE void run();
  /// "Later" (Escape); nothing where the page has none.
  Q_INVOKABLE void later();

  /// The height the frame gives its picture in an offered height.
  Q_INVOKABLE static double artHeight(double offeredHeight);

  /// The help page's mail link for an address ("" when none can be formed).
  Q_INVOKABLE static QString supportMailLink(const QString& address);

 Q_SIGNALS:
  void changed();

 private:
  void perform(SetupPages::Action action);

  QPointer<SetupState> setup_;
  QString page_ = QStringLiteral("move");
  bool allowed_ = false;
};

}  // namespace wren::ui
