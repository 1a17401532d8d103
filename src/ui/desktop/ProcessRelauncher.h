#pragma once
// Restarts the application: a fresh process of the same executable with the same arguments, started
// before this one quits, so the user never sees it gone.

#include <QString>
#include <QStringList>
#include <functional>

#include "core/platform/Relauncher.h"

namespace wren::ui {

class ProcessRelauncher : public Relauncher {
 public:
  /// Starts `program` with `arguments` (by default this process's own executable and arguments) and
  /// then calls `quit` (by default the application's ordinary quit, queued on the GUI thread).
  ProcessRelauncher();
  ProcessRelauncher(QString program, QStringList arguments, std::function<void()> quit);

  /// Starts the new process detached (argument vector, no shell), then quits through the event loop
  /// whether or not it started. Returns at once. GUI thread.
  void relaunch() override;
  /// The process id of the last instance started, 0 when none started.
  qint64 lastStarted() const { return lastStarted_; }

 private:
  QString program_;
  QStringList arguments_;
  std::function<void()> quit_;
  qint64 lastStarted_ = 0;
};

}  // namespace wren::ui
