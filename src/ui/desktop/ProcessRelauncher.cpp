#include "ui/desktop/ProcessRelauncher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "ui/desktop/DetachedLaunch.h"

namespace wren::ui {

ProcessRelauncher::ProcessRelauncher()
    : ProcessRelauncher(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1), [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
      }) {}

ProcessRelauncher::ProcessRelauncher(QString program, QStringList arguments, std::function<void()> quit)
    : program_(std::move(program)), arguments_(std::move(arguments)), quit_(std::move(quit)) {}

void ProcessRelauncher::relaunch() {
  qint64 pid = 0;
  // The launch returns once the new process has been executed, so the new instance is running before
  // this one begins to quit; it keeps none of this process's descriptors.
  if (launchDetached(program_, arguments_, &pid)) lastStarted_ = pid;
  if (quit_) quit_();
}

}  // namespace wren::ui
