#pragma once
// The user's theme choice as QML sees it: reading gives the stored choice, setting stores the new
// choice's text under "appearance" and then applies it. The theme menu and every other theme control
// bind here.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace wren {
class SettingsStore;
}

namespace wren::ui {

class Theme;

class AppearanceSetting : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Appearance)
  QML_SINGLETON

  /// "system", "dark" or "light"; any other text is stored and applied as "system".
  Q_PROPERTY(QString choice READ choice WRITE setChoice NOTIFY choiceChanged)

 public:
  /// Without a store the choice lives in memory only (tools, tests); without a theme nothing applies.
  explicit AppearanceSetting(QObject* parent, SettingsStore* store = nullptr, Theme* theme = nullptr);
  static AppearanceSetting* create(QQmlEngine* engine, QJSEngine*);

  QString choice() const { return choice_; }
  void setChoice(const QString& choice);

  /// The symbol that stands for a choice in the menu's label: "circle.lefthalf.filled" for system,
  /// "sun.max" for light, "moon" for dark.
  Q_INVOKABLE static QString symbol(const QString& choice);

 Q_SIGNALS:
  void choiceChanged();

 private:
  SettingsStore* store_;
  Theme* theme_;
  QString choice_;
};

}  // namespace wren::ui
