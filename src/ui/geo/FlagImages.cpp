#include "ui/geo/FlagImages.h"

namespace wren::ui {

FlagImages::FlagImages(const CountryFlagArtwork::Atlas& atlas, QObject* parent) : QObject(parent), atlas_(atlas) {}

QImage FlagImages::image(const QString& code) {
  const QString key = code.trimmed().toLower();
  auto cell = CountryFlagArtwork::cell(key.toStdString(), atlas_);
  if (!cell) return {};
  std::lock_guard lock(mutex_);
  if (auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
  if (!decoded_) decoded_ = QImage(QString::fromStdString(atlas_.image.string()));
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
