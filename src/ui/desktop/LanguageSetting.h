#pragma once
// The in-app language choice as QML sees it: the shipped languages, the one this process speaks, and
// a pick that is stored and takes effect by relaunching the application.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace wren {
class Relauncher;
class SettingsStore;
}  // namespace wren

namespace wren::ui {

class LanguageSetting : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Language)
  QML_SINGLETON

  /// The code of the language this process speaks ("en", "ru").
  Q_PROPERTY(QString current READ current CONSTANT)
  /// The shipped languages, each {code, name}, sorted by name.
  Q_PROPERTY(QVariantList available READ available CONSTANT)

 public:
  /// Without a store or relauncher `choose` does nothing (tools, tests).
  explicit LanguageSetting(QObject* parent, SettingsStore* store = nullptr, Relauncher* relauncher = nullptr);
  static LanguageSetting* create(QQmlEngine* engine, QJSEngine*);

  QString current() const;
  QVariantList available() const;
  /// The code the user picked in the app, read afresh from the store; nothing while the app follows
  /// the desktop (and always without a store).
  std::optional<std::string> chosen() const;
  /// Stores `code` as the pick (an empty code follows the desktop again) and relaunches when that
  /// changes the stored pick. GUI thread.
  Q_INVOKABLE void choose(const QString& code);
  /// The translation of an English text of the interface (numbers in it are looked up as a template),
  /// shown verbatim. Any text; never fails.
  Q_INVOKABLE static QString l(const QString& text);
  /// The form of a counted text (English singular `one`, plural `other`) that `count` takes in the
  /// interface language; the caller fills the count in.
  Q_INVOKABLE static QString l(const QString& one, const QString& other, double count);

 private:
  SettingsStore* store_;
  Relauncher* relauncher_;
};

}  // namespace wren::ui
