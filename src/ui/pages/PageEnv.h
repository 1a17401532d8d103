#pragma once
// What a page inherits from where it is placed, as an attached type: `PageEnv.shellChrome` and
// `PageEnv.toolbarTitle` set on an item hold for its whole visual subtree; `PageEnv.host` is the page
// host above the item and `PageEnv.dismiss()` closes the hosted page the item sits in. Reading walks
// the visual parents to the nearest item that set the value (see the module's README).

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace wren::ui {

class PageEnv : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("PageEnv is an attached type")
  QML_ATTACHED(wren::ui::PageEnv)

  /// True inside the desktop window's shell, which draws the brand itself.
  Q_PROPERTY(bool shellChrome READ shellChrome WRITE setShellChrome NOTIFY changed)
  /// True inside the shell's detail pane, whose toolbar shows the page title.
  Q_PROPERTY(bool toolbarTitle READ toolbarTitle WRITE setToolbarTitle NOTIFY changed)
  /// The nearest page host above the item, or null.
  Q_PROPERTY(QQuickItem* host READ host NOTIFY changed)
  /// Whether the item sits in a hosted page that `dismiss()` can close.
  Q_PROPERTY(bool inHostedPage READ inHostedPage NOTIFY changed)

 public:
  explicit PageEnv(QObject* owner);
  static PageEnv* qmlAttachedProperties(QObject* owner);

  bool shellChrome() const;
  void setShellChrome(bool on);
  bool toolbarTitle() const;
  void setToolbarTitle(bool on);
  QQuickItem* host() const;
  bool inHostedPage() const { return hostedPage() != nullptr; }

  /// Closes the hosted page the item sits in (as Escape would). False when it sits in none. GUI thread.
  Q_INVOKABLE bool dismiss();

 Q_SIGNALS:
  void changed();

 private:
  bool resolve(std::optional<bool> PageEnv::*member) const;
  QQuickItem* ancestorWith(const char* flag) const;
  QQuickItem* hostedPage() const { return ancestorWith("isHostedPage"); }
  void follow(PageEnv* ancestor) const;

  QPointer<QQuickItem> item_;
  std::optional<bool> shellChrome_;
  std::optional<bool> toolbarTitle_;
};

}  // namespace wren::ui
