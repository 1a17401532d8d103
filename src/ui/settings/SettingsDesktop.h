#pragma once
// What the settings window needs of the desktop beyond the app model: the open-at-login entry and the
// taskbar policy. The composition root makes one and hands it to the window with the adapter; the
// tray listens to `trayFlagChanged` to show or hide its icon at once.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wren {
class LoginItem;
class TaskbarPolicy;
}  // namespace wren

namespace wren::ui {

class SettingsDesktop : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application hands the desktop services in.")

 public:
  /// Either may be null: no login item (no home folder known) refuses every change; no policy leaves
  /// the taskbar as it is. Both must outlive this object.
  SettingsDesktop(LoginItem* loginItem, TaskbarPolicy* taskbar, QObject* parent = nullptr)
      : QObject(parent), loginItem_(loginItem), taskbar_(taskbar) {}

  LoginItem* loginItem() const { return loginItem_; }
  TaskbarPolicy* taskbar() const { return taskbar_; }

 Q_SIGNALS:
  /// The "show in menu bar" flag was written with `shown`.
  void trayFlagChanged(bool shown);

 private:
  LoginItem* loginItem_;
  TaskbarPolicy* taskbar_;
};

}  // namespace wren::ui
