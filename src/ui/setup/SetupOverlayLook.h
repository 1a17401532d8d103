#pragma once
// What covers the main window: the short "allowed" confirmation, the page of the set-up step, the
// sign-in step's dots, the update page, or nothing. It also reacts to the set-up state: the allowed
// confirmation after the service turned on, and the installed note marked as seen when the step moves
// on or the set-up finishes.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/update/UpdatePage.h"
#include "ui/setup/SetupState.h"
#include "ui/setup/UpdaterState.h"

namespace wren::ui {

class SetupOverlayLook : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(wren::ui::SetupState* setup READ setup WRITE setSetup NOTIFY changed)
  Q_PROPERTY(wren::ui::UpdaterState* updater READ updater WRITE setUpdater NOTIFY changed)
  /// A notice or the privacy disclosure is up.
  Q_PROPERTY(bool appPageUp READ appPageUp WRITE setAppPageUp NOTIFY changed)
  /// The app model holds a pending action.
  Q_PROPERTY(bool pendingAction READ pendingAction WRITE setPendingAction NOTIFY changed)
  /// How long the allowed confirmation stays, in milliseconds.
  Q_PROPERTY(int allowedHold READ allowedHold WRITE setAllowedHold NOTIFY changed)

  Q_PROPERTY(bool justAllowed READ justAllowed NOTIFY changed)
  /// "allowedConfirmation", "setupPage", "signInDots", "updatePage", "nothing".
  Q_PROPERTY(QString cover READ cover NOTIFY changed)
  /// The page a set-up cover shows: "move", "allow", "configuration", "ready" ("" otherwise).
  Q_PROPERTY(QString page READ page NOTIFY changed)
  /// The step the dots mark as current.
  Q_PROPERTY(QString dotsStep READ dotsStep NOTIFY changed)
  /// The page foot carries the installed note (every step but the move).
  Q_PROPERTY(bool footNote READ footNote NOTIFY changed)
  /// The address the help page's "Still stuck?" row writes to: support at the service's site.
  Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)

 public:
  explicit SetupOverlayLook(QObject* parent = nullptr);

  SetupState* setup() const { return setup_; }
  void setSetup(SetupState* v);
  UpdaterState* updater() const { return updater_; }
  void setUpdater(UpdaterState* v);
  bool appPageUp() const { return appPageUp_; }
  void setAppPageUp(bool v);
  bool pendingAction() const { return pendingAction_; }
  void setPendingAction(bool v);
  int allowedHold() const { return hold_.interval(); }
  void setAllowedHold(int ms);

  bool justAllowed() const { return justAllowed_; }
  UpdatePage::Cover coverValue() const;
  QString cover() const;
  QString page() const;
  QString dotsStep() const;
  bool footNote() const;
  static QString supportAddress();

  /// The dots for a step: each {current, passed}.
  Q_INVOKABLE static QVariantList dots(const QString& step);
  /// "Step N of 5" in the interface language (the template looked up, then filled).
  Q_INVOKABLE static QString dotsLabel(const QString& step);

 Q_SIGNALS:
  void changed();

 private:
  void setupChanged();

  QPointer<SetupState> setup_;
  QPointer<UpdaterState> updater_;
  bool appPageUp_ = false;
  bool pendingAction_ = false;
  bool justAllowed_ = false;
  QTimer hold_;
  std::optional<DirectSetup::Extension> lastExt_;
  std::optional<DirectSetup::Step> lastStep_;
  bool lastFinished_ = false;
};

}  // namespace wren::ui
