#pragma once
// The e-mail code view as QML sees it: the two fields (filtered as they change), the step's texts,
// the main button, and the submit that runs the form against the app model.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <boost/asio/any_io_executor.hpp>

#include <memory>

#include "app/signin/EmailCodeForm.h"

namespace wren::ui {

class EmailSignInLook : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
  /// The app model is busy (a request runs).
  Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)
  Q_PROPERTY(bool codeStep READ codeStep NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  /// "We sent a six-digit code to …" in the code step; empty in the address step.
  Q_PROPERTY(QString sentLine READ sentLine NOTIFY changed)
  /// Empty when there is none.
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
  /// "email" or "code": the field to focus first when none has focus.
  Q_PROPERTY(QString initialFocus READ initialFocus NOTIFY changed)

 public:
  explicit EmailSignInLook(QObject* parent = nullptr);
  ~EmailSignInLook() override;

  /// Where `submit` runs the form: the app model and its executor (posting to this thread).
  void attach(EmailSignInHost* host, boost::asio::any_io_executor executor);

  QString email() const;
  void setEmail(const QString& v);
  QString code() const;
  void setCode(const QString& v);
  bool busy() const { return busy_; }
  void setBusy(bool v);
  bool codeStep() const { return form_->codeStep(); }
  QString title() const;
  QString sentLine() const;
  QString error() const;
  QString buttonTitle() const;
  bool canSubmit() const { return form_->canSubmit(busy_); }
  QString initialFocus() const;

  /// The main button: runs one submit when the button takes clicks and a model is attached.
  Q_INVOKABLE void submit();
  /// The close button and "Use another method".
  Q_INVOKABLE void close();
  /// Shows a step as the snapshot tool and the gallery do: the code step when `sentTo` is not empty.
  Q_INVOKABLE void stage(const QString& sentTo, const QString& error);

 Q_SIGNALS:
  void changed();
  /// The view asks to be closed (its page host's dismiss, else the window's).
  void closeRequested();
  /// The code step began: the code field takes focus.
  void focusCode();

 private:
  // Shared with a submit that runs, so that the view-model may go before it ends.
  std::shared_ptr<EmailCodeForm> form_ = std::make_shared<EmailCodeForm>();
  bool busy_ = false;
  bool running_ = false;
  EmailSignInHost* host_ = nullptr;
  boost::asio::any_io_executor executor_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace wren::ui
