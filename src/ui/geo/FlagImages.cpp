#include "ui/geo/FlagImages.h"

namespace wren::ui {

FlagImages::FlagImages(const CountryFlagArtwork::Atlas& atlas, QObject* parent, int releaseAfterMs)
    : QObject(parent), atlas_(atlas), release_(new QTimer(this)) {
  release_->setSingleShot(true);
  release_->setInterval(releaseAfterMs);
  connect(release_, &QTimer::timeout, this, [this] {
    std::lock_guard lock(mutex_);
    decoded_.reset();
  });
}

FlagImages::~FlagImages() = default;

QImage FlagImages::image(const QString& code) {
  const QString key = code.trimmed().toLower();
  auto cell = CountryFlagArtwork::cell(key.toStdString(), atlas_);
  if (!cell) return {};
  std::lock_guard lock(mutex_);
  if (auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
  // The flag's own file, cut from the atlas ahead of time: a few kilobytes to decode. (The key is a
  // code the index holds, so it names a file of that folder and nothing else.)
  const auto own = atlas_.image.parent_path() / "cells" / (key.toStdString() + ".png");
  if (QImage image(QString::fromStdString(own.string())); image.size() == QSize(cell->width, cell->height)) {
    ++reads_;
    cache_.insert(key, image);
    return image;
  }
  // Without it, the flag is cut from the whole atlas.
  if (!decoded_) {
    decoded_ = QImage(QString::fromStdString(atlas_.image.string()));
    ++decodes_;
  }
  // Cuts come in bursts (a list of flags appears); the atlas stays for the burst. Requests may come
  // from the image provider's threads, so the timer is restarted on its own.
  QMetaObject::invokeMethod(release_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
  const QRect rect(cell->x, cell->y, cell->width, cell->height);
  if (decoded_->isNull() || !decoded_->rect().contains(rect)) return {};
  QImage cut = decoded_->copy(rect);
  if (cut.isNull()) return {};
  ++cuts_;
  cache_.insert(key, cut);
  return cut;
}

int FlagImages::cuts() const {
  std::lock_guard lock(mutex_);
  return cuts_;
}

int FlagImages::decodes() const {
  std::lock_guard lock(mutex_);
  return decodes_;
}

int FlagImages::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

bool FlagImages::atlasLoaded() const {
  std::lock_guard lock(mutex_);
  return decoded_.has_value();
}

FlagImageProvider::FlagImageProvider(FlagImages& flags)
    : QQuickImageProvider(QQuickImageProvider::Image), flags_(flags) {}

QImage FlagImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QImage image = flags_.image(id);
  if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
    image = image.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (size) *size = image.size();
  return image;
}

}  // namespace wren::ui
