#pragma once
// Country flag bitmaps cut from the atlas image, and the image provider that serves them to QML as
// "image://flags/<code>". The atlas is decoded on the first request whose code the index holds (or
// ahead of it on a thread of its own, see `prefetch`); each flag is cut once and then served from the
// cache. The decoded atlas (6.75 MiB) is let go once no flag was cut for a while, and decoded again
// for the next flag that is not cached yet.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QTimer>
#include <future>
#include <mutex>
#include <optional>

#include "core/geo/CountryFlagArtwork.h"

namespace wren::ui {

class FlagImages : public QObject {
  Q_OBJECT

 public:
  /// Flags of `atlas` (its index and the path of its image); the decoded atlas goes `releaseAfterMs`
  /// after the last cut. Lives on the GUI thread.
  explicit FlagImages(const CountryFlagArtwork::Atlas& atlas, QObject* parent = nullptr, int releaseAfterMs = 2000);
  /// Waits for a decode that `prefetch` started.
  ~FlagImages() override;

  /// Starts decoding the atlas on a thread of its own, so that the first flag a window shows does not
  /// wait for the whole decode on the GUI thread; the first cut takes the decoded atlas (waiting for
  /// the rest of the decode). Nothing when the atlas is held or a decode runs. GUI thread.
  void prefetch();
  /// The flag of `code` (trimmed, lower-cased): a null image for a code the index does not hold, when
  /// the atlas image is missing or unreadable, or when the cell lies outside it; nothing is cached then.
  /// Any thread.
  QImage image(const QString& code);
  /// How many flags were cut from the atlas so far (each cut is cached).
  int cuts() const;
  /// Whether the decoded atlas image is held now (or a prefetch decodes it).
  bool atlasLoaded() const;
  /// How many times the atlas was decoded.
  int decodes() const;

 private:
  const CountryFlagArtwork::Atlas& atlas_;
  mutable std::mutex mutex_;
  std::optional<QImage> decoded_;
  std::future<QImage> pending_;
  QHash<QString, QImage> cache_;
  int cuts_ = 0;
  int decodes_ = 0;
  QTimer* release_;
};

class FlagImageProvider : public QQuickImageProvider {
 public:
  static constexpr const char* id = "flags";
  /// Serves `flags`, which must outlive the engine the provider is added to.
  explicit FlagImageProvider(FlagImages& flags);
  /// The flag for the id (a code); a null image when there is none, so QML's Image shows nothing and
  /// its status says so. `requestedSize`, when given, scales the flag smoothly to it.
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

 private:
  FlagImages& flags_;
};

}  // namespace wren::ui
