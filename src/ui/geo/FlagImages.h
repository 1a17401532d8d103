#pragma once
// Country flag bitmaps, and the image provider that serves them to QML as "image://flags/<code>".
// Each flag the index holds is read from its own small file beside the atlas (cells/<code>.png, cut
// from the atlas ahead of time) the first time a screen asks for it, and then served from the cache.
// A flag without its file is cut from the atlas image, decoded for that (6.75 MiB) and let go once no
// flag was cut for a while.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QTimer>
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
  ~FlagImages() override;

  /// The flag of `code` (trimmed, lower-cased): a null image for a code the index does not hold, or
  /// when neither its own file nor the atlas gives it (missing, unreadable, or the cell outside the
  /// atlas); nothing is cached then. Any thread.
  QImage image(const QString& code);
  /// How many flags were read from their own files so far (each read is cached).
  int reads() const;
  /// How many flags were cut from the atlas so far (each cut is cached).
  int cuts() const;
  /// Whether the decoded atlas image is held now.
  bool atlasLoaded() const;
  /// How many times the atlas was decoded.
  int decodes() const;

 private:
  const CountryFlagArtwork::Atlas& atlas_;
  mutable std::mutex mutex_;
  std::optional<QImage> decoded_;
  QHash<QString, QImage> cache_;
  int reads_ = 0;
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
