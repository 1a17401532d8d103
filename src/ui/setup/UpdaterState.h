#pragma once
// The self-updater as the update page sees it: the available release, the install's phase and
// failure, and the page's texts and button state derived from them. The composition root attaches the
// one updater; without one the state is staged directly. The install (with its retry with the VPN on)
// needs the app model, so "Install" is announced (`installRequested`) for whoever holds both to run.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/update/DirectUpdater.h"
#include "app/update/UpdatePage.h"

namespace wren::ui {

class UpdaterState : public QObject {
  Q_OBJECT
  QML_ELEMENT

  /// A release is available; its version.
  Q_PROPERTY(bool available READ available WRITE setAvailable NOTIFY changed)
  Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY changed)
  Q_PROPERTY(bool showPage READ showPage WRITE setShowPage NOTIFY changed)
  Q_PROPERTY(bool installing READ installing WRITE setInstalling NOTIFY changed)
  /// The failure text (English); empty for none.
  Q_PROPERTY(QString failure READ failure WRITE setFailure NOTIFY changed)
  Q_PROPERTY(bool retryable READ retryable WRITE setRetryable NOTIFY changed)
  /// "", "downloading", "connecting", "checking", "installing".
  Q_PROPERTY(QString phase READ phase WRITE setPhase NOTIFY changed)
  /// The downloaded fraction 0…1; negative while unknown.
  Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY changed)
  /// The address the last opening of a web page could not hand to an opener (for the user to copy);
  /// empty for none.
  Q_PROPERTY(QString unopenedLink READ unopenedLink WRITE setUnopenedLink NOTIFY changed)
  /// Installed by the package manager: the page opens the download page instead of installing.
  Q_PROPERTY(bool packageManaged READ packageManaged WRITE setPackageManaged NOTIFY changed)

  // The page.
  Q_PROPERTY(bool wanted READ wanted NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
  Q_PROPERTY(QString secondaryLabel READ secondaryLabel NOTIFY changed)
  Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)

 public:
  explicit UpdaterState(QObject* parent = nullptr);
  ~UpdaterState() override;

  /// Follows `updater` from now on (GUI thread, its executor); it must outlive this object.
  void attach(DirectUpdater& updater);

  bool available() const;
  void setAvailable(bool v);
  QString version() const;
  void setVersion(const QString& v);
  bool showPage() const;
  void setShowPage(bool v);
  bool installing() const;
  void setInstalling(bool v);
  QString failure() const;
  void setFailure(const QString& v);
  bool retryable() const;
  void setRetryable(bool v);
  QString phase() const;
  void setPhase(const QString& v);
  double fraction() const;
  void setFraction(double v);
  QString unopenedLink() const;
  void setUnopenedLink(const QString& v);
  bool packageManaged() const;
  void setPackageManaged(bool v);

  /// An update runs: the gate's (from its release check on) or an install.
  bool updating() const;
  /// The running install's step; none between steps.
  std::optional<DirectUpdater::Phase> phaseNow() const { return phaseValue(); }

  bool wanted() const { return showPage() && available(); }
  QString title() const { return q(texts().title); }
  QString message() const { return q(texts().message); }
  QString primaryLabel() const { return q(texts().primary); }
  QString secondaryLabel() const { return q(texts().secondary); }
  QString footnote() const { return q(texts().footnote); }
  bool busy() const { return texts().busy; }

  /// The primary button: announced; ignored while busy.
  Q_INVOKABLE void install();
  /// "Later": the page goes, the release stays.
  Q_INVOKABLE void later();

 Q_SIGNALS:
  void changed();
  void installRequested();

 private:
  static QString q(const std::string& s) { return QString::fromStdString(s); }
  std::optional<DirectUpdater::Phase> phaseValue() const;
  UpdatePage::Texts texts() const;

  DirectUpdater* updater_ = nullptr;
  bool available_ = false;
  QString version_;
  bool showPage_ = false;
  bool installing_ = false;
  QString failure_;
  bool retryable_ = false;
  QString phase_;
  double fraction_ = -1;
  QString unopenedLink_;
  bool packageManaged_ = false;
};

}  // namespace wren::ui
