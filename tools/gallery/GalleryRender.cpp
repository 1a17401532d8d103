/*
 * Loads a gallery window from QML on a given root's objects and turns frame delivery into calls
 * that wait. The constructor counts swapped frames; showing the window or switching its appearance
 * pumps events until that count moves or time runs out. After a failed load the window stays null,
 * so those calls return false and a grab gives an empty image.
 */
#include "GalleryRender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QTimer>

#include <dlfcn.h>

#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {

GalleryRender::GalleryRender(UiRoot& root, const QUrl& source) : root_(root), engine_(std::make_unique<QQmlEngine>()) {
  root_.install(*engine_);
  QObject::connect(engine_.get(), &QQmlEngine::warnings, engine_.get(), [this](const QList<QQmlError>& list) {
    for (const auto& w : list) warnings_ << w.toString();
  });
  QQmlComponent component(engine_.get(), source);
  QObject* made = component.create();
  window_ = qobject_cast<QQuickWindow*>(made);
  if (!window_) {
    errors_ = component.errorString();
    delete made;
    return;
  }
  QObject::connect(window_, &QQuickWindow::frameSwapped, window_, [this] { ++frames_; }, Qt::DirectConnection);
}

GalleryRender::~GalleryRender() {
  // Deleted before the engine that created its contents.
  delete window_;
  engine_.reset();
}

bool GalleryRender::waitForFrame(int timeoutMs) {
  const int before = frames_;
  QElapsedTimer t;
  t.start();
  while (frames_ == before && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  return frames_ > before;
}

bool GalleryRender::showAndWaitForFirstFrame(int timeoutMs) {
  if (!window_) return false;
  window_->show();
  return waitForFrame(timeoutMs);
}

bool GalleryRender::switchAppearance(bool dark, int timeoutMs) {
  if (!window_) return false;
  root_.theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
  // Asks for a frame even when the choice was already set; otherwise the wait could run to its
  // timeout.
  window_->requestUpdate();
  return waitForFrame(timeoutMs);
}

void GalleryRender::keepGlDriverLoaded() {
  // A path that does not exist just makes dlopen return null, which is ignored.
  for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
    dlopen(driver, RTLD_NOW | RTLD_NODELETE);
}

QImage GalleryRender::grab() { return window_ ? window_->grabWindow() : QImage(); }

}  // namespace wren::ui
