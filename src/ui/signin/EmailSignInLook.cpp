/*
 * Adapts the email sign-in form to QML: text goes into the form, and what the form kept or derived
 * is read back after `changed`. submit() runs the form's request as a coroutine against the
 * attached host, one at a time, and its completion reports the new state, moves the focus or asks
 * to close. attach() must come first, as submit() does nothing without a host.
 */
#include "EmailSignInLook.h"
#include "ui/kit/QtText.h"

#include <boost/asio/co_spawn.hpp>

#include <exception>

namespace wren::ui {

EmailSignInLook::EmailSignInLook(QObject* parent) : QObject(parent) {}
// Tells a completion still pending that this object is gone.
EmailSignInLook::~EmailSignInLook() { *alive_ = false; }

void EmailSignInLook::attach(EmailSignInHost* host, boost::asio::any_io_executor executor) {
  host_ = host;
  executor_ = std::move(executor);
}

QString EmailSignInLook::email() const { return q(form_->email()); }
void EmailSignInLook::setEmail(const QString& v) {
  form_->setEmail(v.toStdString());
  // The field may hold more than was kept: report a change even when the kept text is the same, so
  // the field's binding puts the kept text back.
  Q_EMIT changed();
}
QString EmailSignInLook::code() const { return q(form_->code()); }
void EmailSignInLook::setCode(const QString& v) {
  form_->setCode(v.toStdString());
  Q_EMIT changed();
}
void EmailSignInLook::setBusy(bool v) {
  if (busy_ == v) return;
  busy_ = v;
  Q_EMIT changed();
}
QString EmailSignInLook::title() const { return q(form_->title()); }
QString EmailSignInLook::sentLine() const { return q(form_->sentLine().value_or(std::string())); }
QString EmailSignInLook::error() const { return q(form_->error().value_or(std::string())); }
QString EmailSignInLook::buttonTitle() const { return q(form_->buttonTitle(busy_)); }
QString EmailSignInLook::initialFocus() const {
  return form_->initialFocus() == EmailCodeForm::Field::code ? QStringLiteral("code") : QStringLiteral("email");
}

void EmailSignInLook::submit() {
  // `running_` covers this object's own request, while the busy flags cover work going on
  // elsewhere.
  if (!host_ || running_ || !form_->canSubmit(busy_ || host_->busy())) return;
  running_ = true;
  // Remembered before the run, so the completion can tell a move from the email step to the code
  // step from a retry within the code step.
  const bool wasCodeStep = form_->codeStep();
  std::weak_ptr<bool> alive = alive_;
  // The form lives in this object; the completion runs on this thread and checks it is still here.
  auto run = [](std::shared_ptr<EmailCodeForm> form, EmailSignInHost& host) -> boost::asio::awaitable<EmailCodeForm::After> {
    auto submitting = form->submit(host);
    co_return co_await std::move(submitting);
  };
  // The coroutine's own shared pointer keeps the form alive if this object goes first. The host is
  // held by reference and must outlive the run.
  boost::asio::co_spawn(executor_, run(form_, *host_),
                        [this, alive, wasCodeStep](std::exception_ptr e, EmailCodeForm::After after) {
                          auto a = alive.lock();
                          // Must precede any use of members, because `this` may already be
                          // dangling.
                          if (!a || !*a) return;
                          running_ = false;
                          Q_EMIT changed();
                          // After an exception `after` holds no real outcome, so only the running
                          // flag and the refresh apply.
                          if (e) return;
                          if (!wasCodeStep && form_->codeStep()) Q_EMIT focusCode();
                          if (after == EmailCodeForm::After::close) Q_EMIT closeRequested();
                        });
}

void EmailSignInLook::close() { Q_EMIT closeRequested(); }

void EmailSignInLook::stage(const QString& sentTo, const QString& error) {
  // Empty text stands for an absent value, so stage("", "") clears both.
  form_->stage(sentTo.isEmpty() ? std::nullopt : std::optional<std::string>(sentTo.toStdString()),
              error.isEmpty() ? std::nullopt : std::optional<std::string>(error.toStdString()));
  Q_EMIT changed();
}

}  // namespace wren::ui
