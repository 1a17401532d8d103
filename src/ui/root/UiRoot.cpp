/*
 * Builds the objects the interface shares and offers them to QML engines. The constructor's order
 * matters: the scene graph is settled first, then the fonts, then the theme, which the type scale,
 * the appearance setting and the desktop reader all take. install attaches plain pointers, so the
 * root stays the owner and one set of objects can serve several engines.
 */
#include "ui/root/UiRoot.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>

#include "core/geo/CountryFlagArtwork.h"
#include "core/platform/Platform.h"
#include "platform/desktop/XdgOpen.h"
#include "ui/desktop/LanguageSetting.h"
#include "ui/desktop/ProcessRelauncher.h"
#include "ui/desktop/QtSystemActions.h"
#include "ui/desktop/WindowTaskbarPolicy.h"
#include "ui/geo/FlagImages.h"
#include "ui/render/SceneGraphChoice.h"
#include "ui/root/EngineServices.h"
#include "ui/theme/AppearanceSetting.h"
#include "ui/theme/DesktopSettings.h"
#include "ui/theme/ThemeAppearance.h"
#include "ui/theme/Theme.h"
#include "ui/type/FontFaces.h"
#include "ui/type/WrenFont.h"

namespace wren::ui {

namespace {

// The application's own restart: it quits, and starts the next instance after its teardown.
class HookRelauncher final : public Relauncher {
 public:
  explicit HookRelauncher(std::function<void()> hook) : hook_(std::move(hook)) {}
  // Calling an empty std::function throws, so this class is built only when a hook was given.
  void relaunch() override { hook_(); }

 private:
  std::function<void()> hook_;
};

}  // namespace

UiRoot::UiRoot(Options options) : options_(std::move(options)) {
  // Before any window: the scene graph is fixed for the process when the first one is made.
  sceneGraph_ = SceneGraphChoice::apply().backend;
  missingFonts_ = FontFaces::registerAll(options_.resources / "fonts");
  // Text without a font of the type scale draws with greyscale edges too (see WrenFont::face).
  QFont standard = QGuiApplication::font();
  standard.setStyleStrategy(QFont::NoSubpixelAntialias);
  QGuiApplication::setFont(standard);
  theme_ = std::make_unique<Theme>(nullptr);
  fonts_ = std::make_unique<WrenFont>(nullptr, theme_.get());
  if (options_.settings) ThemeAppearance::applyStored(*options_.settings, *theme_);
  appearance_ = std::make_unique<AppearanceSetting>(nullptr, options_.settings, theme_.get());
  if (options_.relaunch) {
    relauncher_ = std::make_unique<HookRelauncher>(options_.relaunch);
  } else {
    relauncher_ = std::make_unique<ProcessRelauncher>();
  }
  // The relauncher is chosen above because this takes a plain pointer to it.
  language_ = std::make_unique<LanguageSetting>(nullptr, options_.settings, relauncher_.get());
  flags_ = std::make_unique<FlagImages>(CountryFlagArtwork::shared());
  taskbar_ = std::make_unique<WindowTaskbarPolicy>();
  opener_ = std::make_shared<XdgOpen>();
  actions_ = std::make_shared<QtSystemActions>(opener_);
  if (options_.desktopBus) {
    desktop_ = std::make_unique<DesktopSettings>(*theme_, *options_.desktopBus);
    desktop_->start();
  }
}

// Defaulted here and not in the header, because the unique_ptr members need their complete types
// to be destroyed.
UiRoot::~UiRoot() = default;

void UiRoot::install(QQmlEngine& engine) {
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // These names must match the ones the singletons pass to EngineServices::singleton, which
  // otherwise makes a separate default object that shares nothing with the root's.
  EngineServices::attach(engine, "Theme", theme_.get());
  EngineServices::attach(engine, "WrenFont", fonts_.get());
  EngineServices::attach(engine, "Appearance", appearance_.get());
  EngineServices::attach(engine, "Language", language_.get());
  EngineServices::attach(engine, "FlagImages", flags_.get());
  // Unlike the attached objects, an image provider is owned by the engine, hence the bare new. It
  // is built on flags_, which stays with the root.
  engine.addImageProvider(QLatin1String(FlagImageProvider::id), new FlagImageProvider(*flags_));
}

}  // namespace wren::ui
