/*
 * Runs the whole snapshot job in one process and turns the outcome into an exit code. runProcess
 * fixes the process environment, creates the application, reads the plan, opens the output folder
 * and builds the model, then gives the shots to a Runner in plan order. For a windowed shot,
 * Runner sets the theme, makes or reuses a window, turns Qt's events and the model together until
 * the picture settles or time runs out, and writes it as PNG. The model is shared between shots,
 * so the tab last set stays. Cleanup depends on declaration order.
 */
#include "ui/snapshot/SnapshotRun.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/AppModel.h"
#include "core/resources/Resources.h"
#include "core/text/AppLanguage.h"
#include "ui/adapter/ModelAdapter.h"
#include "ui/root/UiRoot.h"
#include "ui/snapshot/SnapshotFixture.h"
#include "ui/snapshot/SnapshotFolder.h"
#include "ui/snapshot/SnapshotPlan.h"
#include "ui/snapshot/SnapshotSettle.h"
#include "ui/theme/Theme.h"
#include "ui/tray/TrayIconArt.h"
#include "ui/tray/TrayPanelModel.h"

namespace wren::ui::Snapshot {

namespace {

using std::chrono::milliseconds;

// The longest a shot waits for its window to settle after its own wait.
constexpr milliseconds settleLimit{10000};

// shoot passes a Section on as a tab by its number, so a reordered enum would open the wrong page;
// this stops the build instead.
static_assert(static_cast<int>(Section::connect) == static_cast<int>(AppModel::Tab::connect) &&
              static_cast<int>(Section::locations) == static_cast<int>(AppModel::Tab::locations) &&
              static_cast<int>(Section::protection) == static_cast<int>(AppModel::Tab::protection) &&
              static_cast<int>(Section::account) == static_cast<int>(AppModel::Tab::account) &&
              static_cast<int>(Section::skip) == static_cast<int>(AppModel::Tab::skip));

// fonts.conf holds paths, and a folder named a&b would make it malformed XML. The input is walked
// once, so an escape's own ampersand is not escaped again.
std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A private working folder for the model's stores and the font configuration, removed at the end.
struct WorkFolder {
  WorkFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/wren-snapshot-XXXXXX";
    // If the folder cannot be made, path stays empty. That is the failure mark: fixProcess then
    // writes no font configuration and runProcess builds no model, so the run ends with its files
    // listed as missing.
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~WorkFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// Same pictures on every machine: UTC, English in the C conventions, and only the fonts the
// application ships (fontconfig sees no other folder). Before the application object exists.
void fixProcess(const std::filesystem::path& work) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  ::setenv("LANGUAGE", "en", 1);
  if (work.empty()) return;
  const auto conf = work / "fonts.conf";
  std::ofstream out(conf);
  out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
      << "  <dir>" << xmlEscaped((Resources::directory() / "fonts").string()) << "</dir>\n"
      << "  <cachedir>" << xmlEscaped((work / "fontconfig").string()) << "</cachedir>\n"
      << "</fontconfig>\n";
  // Closing flushes, so a write that failed late shows in the stream state; fontconfig is pointed
  // at the file only when it was written whole.
  out.close();
  if (out) ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (image.isNull() || !image.save(&buffer, "PNG")) return {};
  return bytes;
}

// Whether `object`'s QML type is `name` (a QML type's class name is its name with a suffix).
bool isType(const QObject* object, const std::string& name) {
  if (!object) return false;
  const QString cls = QString::fromLatin1(object->metaObject()->className());
  const QString want = QString::fromStdString(name);
  // The suffix test keeps longer names apart: ConnectPage_QMLTYPE_12 matches ConnectPage, while
  // ConnectPageHeader does not.
  return cls == want || cls.startsWith(want + QStringLiteral("_QML"));
}

// Takes one shot after another with at most one window alive. The root, fixture and folder are
// borrowed and must outlive it. Windows are released in the destructor body, before the members
// go, so they are deleted while the engine that made them still exists.
class Runner {
 public:
  Runner(UiRoot& root, Fixture& fixture, const Folder& folder) : root_(root), fixture_(fixture), folder_(folder) {
    root_.install(engine_);
  }
  ~Runner() { release(); }

  // Turns the event loop and the model for `wait`.
  void pause(milliseconds wait) {
    QElapsedTimer t;
    t.start();
    // The body runs before the test, so a wait of 0 still gives one turn. The model's tasks resume
    // in settle, so a plain sleep would leave them standing.
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      fixture_.settle();
    } while (t.elapsed() < wait.count());
  }

  bool shoot(const Shot& shot) {
    if (shot.view == View::iconStrip) return folder_.write(shot.file, png(iconStrip(shot)).toStdString());
    setScheme(shot.scheme);
    QQuickWindow* window = nullptr;
    // lastRoot_ is null when the last window was of another view or could not be made, so a shot
    // meant to reuse one builds its own instead.
    if (shot.view == View::windowRoot && !shot.newWindow && lastRoot_) {
      window = lastRoot_;
    } else {
      window = make(shot);
      if (!window) return false;
    }
    if (shot.view == View::windowRoot) {
      lastRoot_ = window;
      fixture_.adapter().setTab(static_cast<ModelAdapter::Tab>(static_cast<int>(shot.section)));
    }
    pause(shot.wait);
    // Taken once every item has reported ready and the scene draws the same picture twice running.
    auto turn = [this] {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      fixture_.settle();
    };
    Settled settled = settledPicture(*window, turn, settleLimit);
    if (!settled.settled)
      std::fprintf(stderr, "wren: %s: the window was still changing after %lld ms; taken as it stood\n",
                   shot.file.c_str(), static_cast<long long>(settleLimit.count()));
    if (shot.view == View::windowRoot) {
      // Written only when the shell shows the section's page.
      auto* area = window->findChild<QQuickItem*>(QStringLiteral("pageArea"));
      QObject* page = area ? area->property("item").value<QObject*>() : nullptr;
      // When the page area holds another page than the planned one, or there is no shell, the shot
      // fails instead of saving a wrong picture under this name.
      if (!isType(page, shot.page)) {
        const QByteArray shown = !area   ? QByteArray("no shell")
                                 : !page ? QByteArray("an empty page area")
                                         : QByteArray(page->metaObject()->className());
        std::fprintf(stderr, "wren: %s: the window shows %s, not %s\n", shot.file.c_str(), shown.constData(),
                     shot.page.c_str());
        return false;
      }
    }
    const QByteArray bytes = png(settled.picture);
    settled.picture = QImage();
    return !bytes.isEmpty() && folder_.write(shot.file, bytes.toStdString());
  }

 private:
  void setScheme(Scheme scheme) {
    const QString choice = scheme == Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
    if (root_.theme().choice() != choice) root_.theme().setChoice(choice);
  }

  // Earlier windows are done with: each one's shots are taken before the next window is made.
  void release() {
    // Windows go before the panel models, because a tray panel window is given a pointer to its
    // model. lastRoot_ points to one of these windows and would dangle if it were not cleared.
    for (auto* w : keep_) {
      w->hide();
      delete w;
    }
    keep_.clear();
    panels_.clear();
    lastRoot_ = nullptr;
  }

  QQuickWindow* make(const Shot& shot) {
    release();
    const int width = static_cast<int>(shot.size.width);
    const int height = static_cast<int>(shot.size.height);
    // No picture holds more pixels than the largest area, whatever the pixel density.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // The product is a double from the first factor on, so it cannot overflow an int. 16384 x 1024
    // at ratio 1 just passes; at ratio 2 it is four times the limit and is refused.
    if (static_cast<double>(width) * height * ratio * ratio > largestArea) {
      std::fprintf(stderr, "wren: %s: %d x %d points at %g pixels a point is over the largest picture\n",
                   shot.file.c_str(), width, height, ratio);
      return nullptr;
    }
    std::unique_ptr<TrayPanelModel> panel;
    if (shot.view == View::panel) {
      panel = std::make_unique<TrayPanelModel>();
      panel->setAdapter(&fixture_.adapter());
    }
    const auto [source, props] = hostSource(shot, fixture_.adapter(), panel.get());
    QQmlComponent component(&engine_, source);
    // Given at creation so that bindings and required properties see them from the start. The
    // result may be null or not a window; both end below, and deleting null does nothing.
    QObject* made = component.createWithInitialProperties(props);
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
      std::fprintf(stderr, "wren: %s: %s\n", shot.file.c_str(), qPrintable(component.errorString()));
      delete made;
      return nullptr;
    }
    keep_.push_back(window);
    if (panel) panels_.push_back(std::move(panel));
    window->setFlag(Qt::FramelessWindowHint, true);
    window->setPosition(0, 0);
    int frames = 0;
    auto counter = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; },
                                    Qt::DirectConnection);
    window->show();
    QElapsedTimer t;
    t.start();
    while (frames == 0 && t.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      fixture_.settle();
    }
    // The lambda refers to the local frames, so it must be cut off before this function returns.
    QObject::disconnect(counter);
    return window;
  }

  // The four tray icon looks side by side, 44 points a cell, black on light grey or white on dark.
  static QImage iconStrip(const Shot& shot) {
    const int s = shot.scale;
    // Four cells of 44 points make 176; scale 2 gives 352 x 48 pixels. With the device pixel ratio
    // set, the painting below works in points at either scale.
    QImage image(176 * s, 24 * s, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s);
    const bool dark = shot.scheme == Scheme::dark;
    const double level = dark ? 0.16 : 0.93;
    image.fill(QColor::fromRgbF(level, level, level));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    int i = 0;
    for (TrayIconKind kind : {TrayIconKind::off, TrayIconKind::busy, TrayIconKind::on, TrayIconKind::attention}) {
      painter.save();
      // Moves to the cell and centres the icon in it: the third starts at 88 plus half the spare
      // width. save and restore keep the shifts from adding up.
      painter.translate(44 * i + (44 - TrayIconArt::width) / 2.0, (24 - TrayIconArt::height) / 2.0);
      TrayIconArt::paint(painter, kind, ink);
      painter.restore();
      ++i;
    }
    painter.end();
    return image;
  }

  UiRoot& root_;
  Fixture& fixture_;
  const Folder& folder_;
  QQmlEngine engine_;
  std::vector<QQuickWindow*> keep_;
  std::vector<std::unique_ptr<TrayPanelModel>> panels_;
  QQuickWindow* lastRoot_ = nullptr;
};

}  // namespace

// Maps a shot to a QML file and its starting properties without creating anything. Fractions of a
// point are dropped, and panel is used by the panel view alone.
HostSource hostSource(const Shot& shot, ModelAdapter& adapter, TrayPanelModel* panel) {
  const int width = static_cast<int>(shot.size.width);
  const int height = static_cast<int>(shot.size.height);
  HostSource host;
  auto& props = host.properties;
  if (shot.view == View::panel) {
    host.source = QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/TrayPanel.qml"));
    props.insert(QStringLiteral("panel"), QVariant::fromValue(panel));
    // The panel is as tall as its content; a planned height is only the least its host takes, so
    // its account row and footer are never cut.
    if (!shot.fitHeight) props.insert(QStringLiteral("leastHeight"), height);
  } else {
    host.source = QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/snapshot/SnapshotWindow.qml"));
    props.insert(QStringLiteral("adapter"), QVariant::fromValue(&adapter));
    props.insert(QStringLiteral("view"), shot.view == View::welcome         ? QStringLiteral("welcome")
                                         : shot.view == View::emailInWindow ? QStringLiteral("email")
                                         : shot.view == View::settings      ? QStringLiteral("settings")
                                                                            : QStringLiteral("root"));
    props.insert(QStringLiteral("fitHeight"), shot.fitHeight);
    props.insert(QStringLiteral("fixedHeight"), height);
  }
  props.insert(QStringLiteral("width"), width);
  return host;
}

int runProcess(int& argc, char** argv) {
  // Declared first so that it is destroyed last, after the application and the model are gone.
  WorkFolder work;
  fixProcess(work.path);
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Wren"));
  // Windows are hidden and deleted between shots, which must not count as the end of the
  // application.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  AppLanguage::installLookup();

  const EnvReader env = processEnvironment();
  const std::vector<Shot> shots = plan(env);
  const Folder folder = Folder::open(env);
  // A refused folder does not end the run early: no shot is taken, each planned file is reported
  // below and the result is 1.
  if (!folder.usable()) {
    std::fprintf(stderr, "wren: the snapshot folder %s %s\n", folder.path().c_str(),
                 std::string(describe(folder.refusal())).c_str());
  } else {
    std::printf("%s\n", folder.path().c_str());
    std::fflush(stdout);
  }

  // What this run wrote: a file counts only when every shot that writes it succeeded now (a picture
  // an earlier run left under that name does not).
  std::map<std::string, bool> written;
  {
    UiRoot root({Resources::directory(), nullptr, std::nullopt});
    // Loops stand at a fixed phase and transitions end at once: a picture never catches one midway.
    root.theme().setFrozen(true);
    root.theme().setReduceMotion(true);
    std::optional<Fixture> fixture;
    if (!work.path.empty()) fixture.emplace(work.path);
    if (fixture && folder.usable()) {
      Runner runner(root, *fixture, folder);
      runner.pause(milliseconds(400));
      for (const Shot& shot : shots) {
        const bool ok = runner.shoot(shot);
        const auto [at, first] = written.try_emplace(shot.file, ok);
        // A later success does not make up for an earlier failure under the same name: false then
        // true stays false.
        if (!first) at->second = at->second && ok;
      }
    }
  }
  int missing = 0;
  for (const std::string& file : expectedFiles(shots)) {
    if (const auto at = written.find(file); at != written.end() && at->second) continue;
    std::fprintf(stderr, "wren: snapshot not written: %s/%s\n", folder.path().c_str(), file.c_str());
    ++missing;
  }
  return missing == 0 ? 0 : 1;
}

}  // namespace wren::ui::Snapshot
