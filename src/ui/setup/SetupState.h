#pragma once
// The set-up model as the set-up pages see it: its published state as properties and its hooks as
// actions. The composition root attaches the one model; without one (the gallery, the tests) the
// properties are staged directly and the actions are only announced through `requested`.
//
// Two actions need the app model and the tunnel: the configuration install and the connect of the
// ready page. They are announced (`installConfigurationRequested`, `connectRequested`) for whoever
// holds those to run.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/setup/DirectSetup.h"

namespace wren::ui {

class SetupState : public QObject {
  Q_OBJECT
  QML_ELEMENT

  /// "unknown", "off", "waiting", "on", "restart", "failed".
  Q_PROPERTY(QString ext READ ext WRITE setExt NOTIFY changed)
  /// "unknown", "missing", "asking", "installed", "refused", "failed".
  Q_PROPERTY(QString configuration READ configuration WRITE setConfiguration NOTIFY changed)
  /// "idle", "moving", "failed".
  Q_PROPERTY(QString move READ move WRITE setMove NOTIFY changed)
  Q_PROPERTY(bool cameBackStillOff READ cameBackStillOff WRITE setCameBackStillOff NOTIFY changed)
  Q_PROPERTY(bool showHelp READ showHelp WRITE setShowHelp NOTIFY changed)
  Q_PROPERTY(bool deferred READ deferred WRITE setDeferred NOTIFY changed)
  Q_PROPERTY(bool finished READ finished WRITE setFinished NOTIFY changed)
  Q_PROPERTY(bool openAtLogin READ openAtLogin WRITE setOpenAtLogin NOTIFY changed)
  Q_PROPERTY(bool showInstalledNote READ showInstalledNote WRITE setShowInstalledNote NOTIFY changed)
  /// "privacySecurity", "networkExtensions", "generic".
  Q_PROPERTY(QString guide READ guide WRITE setGuide NOTIFY changed)
  Q_PROPERTY(bool hasTouchID READ hasTouchID WRITE setHasTouchID NOTIFY changed)
  Q_PROPERTY(bool installedElsewhere READ installedElsewhere WRITE setInstalledElsewhere NOTIFY changed)
  Q_PROPERTY(bool installedIsOlder READ installedIsOlder WRITE setInstalledIsOlder NOTIFY changed)

  /// Input: whether the user is signed in (the step and the page rule depend on it).
  Q_PROPERTY(bool signedIn READ signedIn WRITE setSignedIn NOTIFY changed)
  /// "move", "signIn", "allow", "configuration", "ready"; staged directly without a model.
  Q_PROPERTY(QString step READ step WRITE setStep NOTIFY changed)
  /// The page of the step is due; staged directly without a model.
  Q_PROPERTY(bool showsPage READ showsPage WRITE setShowsPage NOTIFY changed)

 public:
  explicit SetupState(QObject* parent = nullptr);
  ~SetupState() override;

  /// Follows `model` from now on (GUI thread, the model's executor); it must outlive this object.
  /// Every activation of the application then calls `becameActive()`.
  void attach(DirectSetup& model);
  DirectSetup* model() const { return model_; }

  QString ext() const;
  void setExt(const QString& v);
  QString configuration() const;
  void setConfiguration(const QString& v);
  QString move() const;
  void setMove(const QString& v);
  bool cameBackStillOff() const;
  void setCameBackStillOff(bool v);
  bool showHelp() const;
  void setShowHelp(bool v);
  bool deferred() const;
  void setDeferred(bool v);
  bool finished() const;
  void setFinished(bool v);
  bool openAtLogin() const;
  void setOpenAtLogin(bool v);
  bool showInstalledNote() const;
  void setShowInstalledNote(bool v);
  QString guide() const;
  void setGuide(const QString& v);
  bool hasTouchID() const;
  void setHasTouchID(bool v);
  bool installedElsewhere() const;
  void setInstalledElsewhere(bool v);
  bool installedIsOlder() const;
  void setInstalledIsOlder(bool v);
  bool signedIn() const { return signedIn_; }
  void setSignedIn(bool v);
  QString step() const;
  void setStep(const QString& v);
  bool showsPage() const;
  void setShowsPage(bool v);

  // Typed reads for the view-models.
  DirectSetup::Extension extValue() const;
  DirectSetup::Configuration configurationValue() const;
  DirectSetup::Move moveValue() const;
  DirectSetup::Step stepValue() const;
  ExtensionSettingsGuide guideValue() const;

  // The model's hooks.
  Q_INVOKABLE void openSystemSettings();
  Q_INVOKABLE void openHelp();
  Q_INVOKABLE void retryActivation();
  Q_INVOKABLE void moveToApplications();
  Q_INVOKABLE void showInFileManager();
  Q_INVOKABLE void finish();
  Q_INVOKABLE void present();
  Q_INVOKABLE void becameActive();
  Q_INVOKABLE void pageAppeared(bool settled);
  Q_INVOKABLE void pageSettled(bool settled);
  Q_INVOKABLE void pageDisappeared();
  Q_INVOKABLE void installedNoteAppeared();
  Q_INVOKABLE void installedNoteSeen();
  Q_INVOKABLE void installConfiguration();
  Q_INVOKABLE void connect();

 Q_SIGNALS:
  void changed();
  /// Every action, by its name, with or without a model.
  void requested(const QString& action);
  void installConfigurationRequested();
  void connectRequested();

 private:
  void announce(const char* action);
  void stage();

  DirectSetup* model_ = nullptr;
  bool signedIn_ = false;
  // Staged values, used while no model is attached.
  DirectSetup::Extension ext_ = DirectSetup::Extension::unknown;
  DirectSetup::Configuration configuration_ = DirectSetup::Configuration::unknown;
  DirectSetup::Move move_ = DirectSetup::Move::idle;
  bool cameBackStillOff_ = false;
  bool showHelp_ = false;
  bool deferred_ = false;
  bool finished_ = false;
  bool openAtLogin_ = true;
  bool showInstalledNote_ = false;
  ExtensionSettingsGuide guide_ = ExtensionSettingsGuide::networkExtensions;
  bool hasTouchID_ = false;
  bool installedElsewhere_ = false;
  bool installedIsOlder_ = false;
  DirectSetup::Step step_ = DirectSetup::Step::move;
  bool showsPage_ = false;
};

}  // namespace wren::ui
