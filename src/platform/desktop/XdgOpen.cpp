#include "platform/desktop/XdgOpen.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

#include "platform/desktop/QuietChild_p.h"

namespace wren {

// The started openers nobody waits for any more, reaped without blocking.
struct XdgOpen::Children {
  std::mutex mutex;
  std::vector<pid_t> pids;

  void keep(pid_t pid) {
    std::lock_guard g(mutex);
    pids.push_back(pid);
  }
  void reap() {
    std::lock_guard g(mutex);
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](pid_t pid) {
                                int status = 0;
                                pid_t r = waitpid(pid, &status, WNOHANG);
                                return r == pid || (r < 0 && errno == ECHILD);
                              }),
               pids.end());
  }
};

namespace {

// One started opener whose answer is still to be waited for. Gone unwaited (or still running after
// its wait), the child goes to the reaped ones.
struct XdgOpenWait {
  std::shared_ptr<XdgOpen::Children> children;
  pid_t pid;
  std::chrono::milliseconds settle;
  bool reaped = false;

  XdgOpenWait(std::shared_ptr<XdgOpen::Children> c, pid_t p, std::chrono::milliseconds s)
      : children(std::move(c)), pid(p), settle(s) {}
  XdgOpenWait(const XdgOpenWait&) = delete;
  XdgOpenWait& operator=(const XdgOpenWait&) = delete;
  ~XdgOpenWait() {
    if (!reaped) children->keep(pid);
  }

  bool wait() {
    if (reaped) return false;
    if (const auto ended = quietChild::settled(pid, settle)) {
      reaped = true;
      return *ended;
    }
    // Still running: it started something and stays with it.
    return true;
  }
};

}  // namespace

XdgOpen::XdgOpen(std::string program) : program_(std::move(program)), children_(std::make_shared<Children>()) {}

XdgOpen::~XdgOpen() { children_->reap(); }

bool XdgOpen::open(std::string_view address) {
  children_->reap();
  const pid_t pid = quietChild::spawn({program_, std::string(address)});
  if (pid < 0) return false;
  children_->keep(pid);
  return true;
}

bool XdgOpen::openAndWait(std::string_view address, std::chrono::milliseconds settle) {
  auto wait = start(address, settle);
  return wait && wait();
}

std::function<bool()> XdgOpen::start(std::string_view address, std::chrono::milliseconds settle) {
  children_->reap();
  const pid_t pid = quietChild::spawn({program_, std::string(address)});
  if (pid < 0) return {};
  auto waiting = std::make_shared<XdgOpenWait>(children_, pid, settle);
  return [waiting] { return waiting->wait(); };
}

}  // namespace wren
