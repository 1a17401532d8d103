#include "ui/geo/FlagImages.h"

namespace wren::ui {

FlagImages::FlagImages(const CountryFlagArtwork::Atlas& atlas, QObject* parent, int releaseAfterMs)
    : QObject(parent), atlas_(atlas), release_(new QTimer(this)) {
  release_->setSingleShot(true);
  release_->setInterval(releaseAfterMs);
  connect(release_, &QTimer::timeout, this, [this] {
    std::lock_guard lock(mutex_);
    decoded_.reset();
    // A prefetched atlas that no flag asked for goes too (its decode has long ended by now).
    if (pending_.valid()) pending_.get();
  });
}

FlagImages::~FlagImages() {
  if (pending_.valid()) pending_.wait();
}

void FlagImages::prefetch() {
  std::lock_guard lock(mutex_);
  if (decoded_ || pending_.valid()) return;
  const QString path = QString::fromStdString(atlas_.image.string());
  pending_ = std::async(std::launch::async, [path] { return QImage(path); });
  release_->start();
}

QImage FlagImages::image(const QString& code) {
  const QString key = code.trimmed().toLower();
  auto cell = CountryFlagArtwork::cell(key.toStdString(), atlas_);
  if (!cell) return {};
  std::lock_guard lock(mutex_);
  if (auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
  if (!decoded_) {
    decoded_ = pending_.valid() ? pending_.get() : QImage(QString::fromStdString(atlas_.image.string()));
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

bool FlagImages::atlasLoaded() const {
  std::lock_guard lock(mutex_);
  return decoded_.has_value() || pending_.valid();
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
