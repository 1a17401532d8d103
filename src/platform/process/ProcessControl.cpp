/*
 * Finds, stops and starts processes, using pidfds so that a process stays identified after its
 * number is released. Stopping keeps one descriptor per target from the first signal to the last
 * check. Starting goes through two forks: the caller reaps the short-lived middle process, while
 * the worker below it waits on the pidfd and then turns into the program. No state is shared
 * between calls.
 */
#include "platform/process/ProcessControl.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "platform/fs/AtomicFile.h"

namespace wren::ProcessControl {

namespace {

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfdSignal(int fd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0)); }

// A pidfd becomes readable once its process has terminated, even before it is reaped. The zero
// timeout makes this a look, not a wait.
bool ended(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

}  // namespace

std::vector<pid_t> runningFrom(const std::filesystem::path& appFile, const std::filesystem::path& proc) {
  std::vector<pid_t> out;
  std::error_code ec;
  // The exe links in /proc hold resolved paths, so symbolic links in appFile are resolved before
  // comparing.
  auto want = std::filesystem::weakly_canonical(appFile, ec);
  if (ec) want = appFile;
  const std::string marker = "APPIMAGE=" + want.string();
  std::filesystem::directory_iterator it(proc, ec), end;
  for (int n = 0; !ec && it != end && n < 1000000; it.increment(ec), ++n) {
    std::string name = it->path().filename().string();
    pid_t pid = 0;
    auto [p, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Only names that are numbers to the last character count: for "12ab" the parse stops at "a"
    // and the entry is skipped.
    if (err != std::errc() || p != name.data() + name.size() || pid <= 0 || pid == ::getpid()) continue;
    std::error_code e2;
    auto exe = std::filesystem::read_symlink(it->path() / "exe", e2);
    bool match = !e2 && exe == want;
    if (!match) {
      if (auto env = fs::readFile(it->path() / "environ")) {
        std::size_t pos = 0;
        while (pos < env->size() && !match) {
          // Entries are separated by NUL and compared whole, so a marker for /opt/app does not
          // match an entry for /opt/app2.
          auto endPos = env->find('\0', pos);
          if (endPos == std::string::npos) endPos = env->size();
          match = env->compare(pos, endPos - pos, marker) == 0;
          pos = endPos + 1;
        }
      }
    }
    if (match) out.push_back(pid);
  }
  return out;
}

bool alive(pid_t pid) {
  int fd = pidfdOpen(pid);
  // Failing to get a pidfd counts as not running, whatever the reason.
  if (fd < 0) return false;
  bool running = !ended(fd);
  ::close(fd);
  return running;
}

std::vector<pid_t> quit(const std::vector<pid_t>& pids, std::chrono::milliseconds deadline,
                        std::chrono::milliseconds poll) {
  struct Target {
    pid_t pid;
    int fd;
  };
  std::vector<Target> targets;
  for (pid_t pid : pids) {
    // Opened before signalling and held until the end, so the later SIGKILL can only reach the
    // same process.
    int fd = pidfdOpen(pid);
    if (fd < 0) continue;  // already gone
    pidfdSignal(fd, SIGTERM);
    targets.push_back({pid, fd});
  }
  auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    bool any = false;
    for (auto& t : targets) any = any || !ended(t.fd);
    if (!any || std::chrono::steady_clock::now() >= until) break;
    ::usleep(static_cast<useconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(poll).count()));
  }
  std::vector<pid_t> killed;
  for (auto& t : targets) {
    // Looked at once more, so a process that ended since the last round is not listed as killed.
    if (!ended(t.fd)) {
      pidfdSignal(t.fd, SIGKILL);
      killed.push_back(t.pid);
    }
    ::close(t.fd);
  }
  return killed;
}

bool startAfterExit(pid_t waitFor, const std::vector<std::string>& program,
                    const std::optional<std::vector<std::string>>& before) {
  if (program.empty()) return false;
  // Everything the helper needs is made before the fork: after it, only system calls.
  std::vector<char*> argv;
  // These pointers borrow from the caller's strings; fork copies the memory, so they stay valid in
  // the worker.
  for (auto& a : program) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> beforeArgv;
  if (before && !before->empty()) {
    for (auto& a : *before) beforeArgv.push_back(const_cast<char*>(a.c_str()));
    beforeArgv.push_back(nullptr);
  }
  // If the process has already gone, this is -1 and the worker does not wait at all.
  int watched = waitFor > 0 ? pidfdOpen(waitFor) : -1;
  pid_t child = ::fork();
  if (child < 0) {
    if (watched >= 0) ::close(watched);
    return false;
  }
  if (child == 0) {
    // A grandchild does the work, so the helper is nobody's child to reap.
    ::setsid();
    pid_t worker = ::fork();
    // The middle process leaves at once, and its exit code tells the caller whether the second
    // fork worked.
    if (worker != 0) ::_exit(worker < 0 ? 1 : 0);
    if (watched >= 0) {
      pollfd p{watched, POLLIN, 0};
      while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
      ::close(watched);
    }
    // The started program gets the standard three and nothing else of ours: a socket or pipe left
    // without close-on-exec would otherwise live as long as it does.
    ::close_range(3, ~0U, 0);
    // A child runs this first so that the worker survives to become the program. Its exit status
    // is not looked at: the program starts even when this step fails.
    if (!beforeArgv.empty()) {
      pid_t b = ::fork();
      if (b == 0) {
        ::execv(beforeArgv[0], beforeArgv.data());
        ::_exit(127);
      }
      int st = 0;
      if (b > 0) {
        while (::waitpid(b, &st, 0) < 0 && errno == EINTR) {
        }
      }
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (watched >= 0) ::close(watched);
  int st = 0;
  while (::waitpid(child, &st, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// With 0 to wait for, no pidfd is opened and the worker goes straight to the program.
bool startDetached(const std::vector<std::string>& program) { return startAfterExit(0, program); }

}  // namespace wren::ProcessControl
