#include "ui/desktop/DetachedLaunch.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QProcess>

#include <cerrno>

namespace wren::ui {

namespace {

// Every descriptor above the standard three closes at exec. Runs in the forked child: system calls only.
void closeOnExecAbove2(int openLimit) {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11 know no CLOSE_RANGE_CLOEXEC.
  for (int fd = 3; fd < openLimit; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

int openLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1U << 20))
    return 1 << 20;
  return static_cast<int>(limit.rlim_cur);
}

}  // namespace

bool launchDetached(const QString& program, const QStringList& arguments, qint64* pid) {
  // QProcess's own detached start (Qt 6.4) runs no child-process modifier, so this starts the program
  // as an attached child whose modifier forks once more: the first child ends at once (QProcess reaps
  // it), and the second goes on to QProcess's exec, whose failure QProcess still hears of. The second
  // child's process id comes back through a pipe of our own.
  int pidPipe[2];
  if (::pipe2(pidPipe, O_CLOEXEC) != 0) return false;
  const int pidOut = pidPipe[1];
  const int limit = openLimit();
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.setChildProcessModifier([pidOut, limit] {
    closeOnExecAbove2(limit);
    ::setsid();
    const pid_t worker = ::_Fork();
    if (worker != 0) {
      ssize_t written = 0;
      do {
        written = ::write(pidOut, &worker, sizeof worker);
      } while (written < 0 && errno == EINTR);
      ::_exit(worker < 0 ? 1 : 0);
    }
  });
  process.start();
  ::close(pidPipe[1]);
  const bool started = process.waitForStarted(-1);
  pid_t worker = -1;
  ssize_t got = 0;
  if (started) {
    do {
      got = ::read(pidPipe[0], &worker, sizeof worker);
    } while (got < 0 && errno == EINTR);
  }
  ::close(pidPipe[0]);
  // The first child has ended or is about to: reap it.
  process.waitForFinished(-1);
  if (!started || got != sizeof worker || worker <= 0) return false;
  if (pid) *pid = worker;
  return true;
}

}  // namespace wren::ui
