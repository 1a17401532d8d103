/*
 * Gives an item page settings that it either holds itself or inherits through its visual parents.
 * An unset flag is looked up on every read, and the reader then subscribes to the ancestor that
 * answered, so a later change there travels down as its own changed(). The host and the hosted
 * page are found by a similar walk over plain item properties.
 */
#include "ui/pages/PageEnv.h"

#include <QMetaObject>
#include <QVariant>

namespace wren::ui {

PageEnv::PageEnv(QObject* owner) : QObject(owner), item_(qobject_cast<QQuickItem*>(owner)) {
  // A subtree moved under another parent inherits from its new ancestors.
  if (item_) connect(item_, &QQuickItem::parentChanged, this, &PageEnv::changed);
}

PageEnv* PageEnv::qmlAttachedProperties(QObject* owner) { return new PageEnv(owner); }

bool PageEnv::resolve(std::optional<bool> PageEnv::*member) const {
  // Tests whether a value was set, not whether it is true: with true on an outer item and false on
  // an inner one, items below the inner one read false.
  if (auto own = this->*member) return *own;
  for (QQuickItem* p = item_ ? item_->parentItem() : nullptr; p; p = p->parentItem()) {
    // Passing false avoids creating attached objects on ancestors that have none.
    auto* env = qobject_cast<PageEnv*>(qmlAttachedPropertiesObject<PageEnv>(p, false));
    if (env && (env->*member).has_value()) {
      follow(env);
      return *(env->*member);
    }
  }
  return false;
}

void PageEnv::follow(PageEnv* ancestor) const {
  // Reads repeat, so the unique connection keeps them from stacking duplicate signals.
  connect(ancestor, &PageEnv::changed, const_cast<PageEnv*>(this), &PageEnv::changed, Qt::UniqueConnection);
}

bool PageEnv::shellChrome() const { return resolve(&PageEnv::shellChrome_); }
bool PageEnv::toolbarTitle() const { return resolve(&PageEnv::toolbarTitle_); }

void PageEnv::setShellChrome(bool on) {
  // An unset optional differs from false, so a first explicit false is stored and stops
  // inheritance.
  if (shellChrome_ == on) return;
  shellChrome_ = on;
  Q_EMIT changed();
}

void PageEnv::setToolbarTitle(bool on) {
  if (toolbarTitle_ == on) return;
  toolbarTitle_ = on;
  Q_EMIT changed();
}

QQuickItem* PageEnv::ancestorWith(const char* flag) const {
  for (QQuickItem* p = item_ ? item_->parentItem() : nullptr; p; p = p->parentItem())
    if (p->property(flag).toBool()) return p;
  return nullptr;
}

QQuickItem* PageEnv::host() const { return ancestorWith("isPageHost"); }

bool PageEnv::dismiss() {
  QQuickItem* page = hostedPage();
  if (!page) return false;
  return QMetaObject::invokeMethod(page, "close");
}

}  // namespace wren::ui
