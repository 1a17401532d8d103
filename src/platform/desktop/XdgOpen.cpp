#include "platform/desktop/XdgOpen.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

#include "platform/desktop/QuietChild_p.h"

namespace wren {

XdgOpen::XdgOpen(std::string program) : program_(std::move(program)) {}

XdgOpen::~XdgOpen() {
  std::lock_guard g(mutex_);
  reap();
}

bool XdgOpen::open(std::string_view address) {
  std::lock_guard g(mutex_);
  reap();
  const pid_t pid = spawn(address);
  if (pid < 0) return false;
  children_.push_back(pid);
  return true;
}

bool XdgOpen::openAndWait(std::string_view address, std::chrono::milliseconds settle) {
  pid_t pid = -1;
  {
    std::lock_guard g(mutex_);
    reap();
    pid = spawn(address);
  }
  if (pid < 0) return false;
  if (const auto ended = quietChild::settled(pid, settle)) return *ended;
  // Still running: it started something and stays with it. Reaped later.
  std::lock_guard g(mutex_);
  children_.push_back(pid);
  return true;
}

pid_t XdgOpen::spawn(std::string_view address) { return quietChild::spawn({program_, std::string(address)}); }

void XdgOpen::reap() {
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [](pid_t pid) {
                                   int status = 0;
                                   pid_t r = waitpid(pid, &status, WNOHANG);
                                   return r == pid || (r < 0 && errno == ECHILD);
                                 }),
                  children_.end());
}

}  // namespace wren
