#pragma once
// The main window's shell as QML sees it: the section's page title (the window title), the toolbar's
// connection status (shown off the Connect section), and the account footer's texts. Pure rules,
// tested as tables; QML binds.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/AppModel.h"
#include "app/tunnel/TunnelState.h"
#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class ModelAdapter;

class ShellLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT

 public:
  /// The status word (English) and its colour (a theme token's name) for a tunnel state.
  struct Status {
    std::string_view text;
    std::string_view colour;
    friend bool operator==(const Status&, const Status&) = default;
  };
  static Status describe(TunnelState::Kind kind);
  /// The English page title of a section.
  static std::string_view pageTitle(AppModel::Tab tab);
  /// The footer avatar's initial: the e-mail's first letter or digit, upper-cased; "W" without one.
  static QString initial(const std::optional<std::string>& email);

 private:
  Q_PROPERTY(QString pageTitle READ pageTitleNow NOTIFY changed)
  Q_PROPERTY(bool statusShown READ statusShown NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(QString statusColour READ statusColour NOTIFY changed)
  Q_PROPERTY(QString accountInitial READ accountInitial NOTIFY changed)
  /// The account's e-mail, else "Account"; signed out, "Sign in".
  Q_PROPERTY(QString accountText READ accountText NOTIFY changed)

 public:
  explicit ShellLook(QObject* parent = nullptr);

  QString pageTitleNow() const;
  bool statusShown() const;
  QString statusText() const;
  QString statusColour() const;
  QString accountInitial() const;
  QString accountText() const;

  /// The account footer: signed in, the Account section; signed out, asks for the sign-in page.
  Q_INVOKABLE void account();

 Q_SIGNALS:
  void changed();

 private:
  void recompute() override { Q_EMIT changed(); }
};

}  // namespace wren::ui
