// wren-gallery: shows every component of the design kit in each of its states.
//   wren-gallery                       a window, in the desktop's appearance
//   wren-gallery --out DIR             writes DIR/gallery-light.png and DIR/gallery-dark.png (and the
//                                      other pages' gallery-desktop-*, gallery-signin-*, gallery-setup-*,
//                                      gallery-tray-*, each section's gallery-<section>-* and the new
//                                      look's gallery-newlook-*) and quits
// Environment: WREN_RESOURCE_DIR overrides where fonts and flags are read from; WREN_SCENE_GRAPH
// (software, opengl) the scene graph; QT_SCALE_FACTOR=2 renders at 2x.

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>
#include <utility>

#include "GalleryRender.h"
#include "core/resources/Resources.h"
#include "core/text/AppLanguage.h"
#include "ui/root/UiRoot.h"

namespace {

// The pictures are for review: zlib's fastest level takes a sixth off a run at 2x against Qt's
// default level, for files a quarter larger.
bool writePng(const QImage& image, const QString& file) {
  QImageWriter writer(file, "png");
  writer.setQuality(80);  // compression level 1
  return writer.write(image);
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Write the light and dark renders to DIR as PNG files."),
                         QStringLiteral("DIR"));
  parser.addOption(out);
  parser.process(app);

  wren::AppLanguage::installLookup();
  const bool writing = parser.isSet(out);
  wren::ui::UiRoot root({wren::Resources::directory(), nullptr,
                         writing ? std::nullopt : std::optional<QDBusConnection>(QDBusConnection::sessionBus())});
  if (root.sceneGraph() != wren::ui::SceneGraphChoice::Backend::Software) wren::ui::GalleryRender::keepGlDriverLoaded();
  wren::ui::GalleryRender gallery(root);
  if (!gallery.showAndWaitForFirstFrame()) {
    std::fprintf(stderr, "wren-gallery: no frame: %s\n", qPrintable(gallery.errors()));
    return 1;
  }
  if (!writing) return QGuiApplication::exec();

  QDir dir(parser.value(out));
  if (!dir.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "wren-gallery: cannot make %s\n", qPrintable(dir.path()));
    return 1;
  }
  for (bool dark : {false, true}) {
    gallery.switchAppearance(dark);
    const QString file = dir.filePath(dark ? QStringLiteral("gallery-dark.png") : QStringLiteral("gallery-light.png"));
    if (!writePng(gallery.grab(), file)) {
      std::fprintf(stderr, "wren-gallery: cannot write %s\n", qPrintable(file));
      return 1;
    }
    std::printf("%s\n", qPrintable(file));
  }
  // The other pages: the desktop pages' kit, disclosure and settings, the sign-in screens, the set-up
  // pages, the tray icon and each section's screens.
  const std::pair<const char*, const char*> pages[] = {{"DesktopGallery.qml", "gallery-desktop"},
                                                       {"SignInGallery.qml", "gallery-signin"},
                                                       {"SetupGallery.qml", "gallery-setup"},
                                                       {"TrayGallery.qml", "gallery-tray"},
                                                       {"ConnectGallery.qml", "gallery-connect"},
                                                       {"LocationsGallery.qml", "gallery-locations"},
                                                       {"AccountGallery.qml", "gallery-account"},
                                                       {"NarrowGallery.qml", "gallery-narrow"},
                                                       {"NewLookGallery.qml", "gallery-newlook"}};
  for (const auto& [qml, stem] : pages) {
    wren::ui::GalleryRender page(root, QUrl(QStringLiteral("qrc:/wren/gallery/") + QString::fromLatin1(qml)));
    if (!page.showAndWaitForFirstFrame()) {
      std::fprintf(stderr, "wren-gallery: no frame: %s\n", qPrintable(page.errors()));
      return 1;
    }
    for (bool dark : {false, true}) {
      page.switchAppearance(dark);
      const QString file = dir.filePath(QString::fromLatin1(stem) + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
      if (!writePng(page.grab(), file)) {
        std::fprintf(stderr, "wren-gallery: cannot write %s\n", qPrintable(file));
        return 1;
      }
      std::printf("%s\n", qPrintable(file));
    }
  }
  return 0;
}
