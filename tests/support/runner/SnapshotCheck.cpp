// wren-snapshot-check FOLDER: checks the pictures of a standard snapshot run and of a size-list run
// with every section (both at scale 1, default sizes and prefix) in FOLDER: every expected file is
// there, is a PNG of the expected size and is not blank (holds more than one colour). Prints one
// line per fault and exits 1 when there is any. The expected list is written out here, apart from
// the tool's own plan, so that a fault in the plan cannot agree with itself.
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>
#include <vector>

namespace {

struct Expected {
  QString file;
  int width;
  int height;  // 0: any height (panels that follow their content)
  bool atLeast = false;  // `height` is the least: a tray panel taller than its planned host keeps its height
};

std::vector<Expected> expected() {
  std::vector<Expected> list;
  const QStringList tabs = {QStringLiteral("connect"), QStringLiteral("locations"), QStringLiteral("protection"),
                            QStringLiteral("skip"), QStringLiteral("account")};
  for (const QString& s : {QStringLiteral("dark"), QStringLiteral("light")}) {
    for (const QString& t : tabs) list.push_back({s + QLatin1Char('-') + t + QStringLiteral(".png"), 1040, 780});
    list.push_back({s + QStringLiteral("-welcome.png"), 1040, 780});
    for (const QString& t : tabs) list.push_back({s + QStringLiteral("-compact-") + t + QStringLiteral(".png"), 720, 600});
    list.push_back({s + QStringLiteral("-email-inwindow.png"), 720, 600});
    list.push_back({s + QStringLiteral("-menubar.png"), 320, 330, true});
    list.push_back({s + QStringLiteral("-menubar-open.png"), 320, 520, true});
    list.push_back({s + QStringLiteral("-settings.png"), 440, 520});
    // The size-list run, with every section at the first size.
    list.push_back({QStringLiteral("v3-") + s + QStringLiteral("-1040x780.png"), 1040, 780});
    for (const QString& t : tabs.mid(1))
      list.push_back({QStringLiteral("v3-") + s + QStringLiteral("-1040x780-") + t + QStringLiteral(".png"), 1040, 780});
    list.push_back({QStringLiteral("v3-") + s + QStringLiteral("-960x660.png"), 960, 660});
    list.push_back({QStringLiteral("v3-") + s + QStringLiteral("-720x600.png"), 720, 600});
    list.push_back({QStringLiteral("menubar-v3-") + s + QStringLiteral(".png"), 320, 0});
    list.push_back({QStringLiteral("settings-v3-") + s + QStringLiteral(".png"), 440, 0});
    list.push_back({QStringLiteral("menubar-icon-") + s + QStringLiteral("@1x.png"), 176, 24});
    list.push_back({QStringLiteral("menubar-icon-") + s + QStringLiteral("@2x.png"), 352, 48});
  }
  return list;
}

bool moreThanOneColour(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb first = argb.pixel(0, 0);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (line[x] != first) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wren-snapshot-check FOLDER\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  int faults = 0;
  auto fault = [&faults](const QString& file, const char* what) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(file), what);
    ++faults;
  };
  const auto list = expected();
  for (const Expected& e : list) {
    const QString path = dir.filePath(e.file);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!QFileInfo::exists(path)) {
      fault(e.file, "missing");
      continue;
    }
    if (reader.format() != "png") {
      fault(e.file, "not a PNG");
      continue;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
      fault(e.file, "does not decode");
      continue;
    }
    const bool heightFits = e.atLeast ? image.height() >= e.height : (e.height == 0 || image.height() == e.height);
    if (image.width() != e.width || !heightFits || image.height() < 1) {
      std::fprintf(stderr, "%s: %dx%d, expected %dx%s%s\n", qPrintable(e.file), image.width(), image.height(), e.width,
                   e.height > 0 ? qPrintable(QString::number(e.height)) : "any", e.atLeast ? " or taller" : "");
      ++faults;
      continue;
    }
    if (!moreThanOneColour(image)) fault(e.file, "blank (one colour)");
  }
  std::printf("%zu pictures checked in %s, %d faults\n", list.size(), argv[1], faults);
  return faults == 0 ? 0 : 1;
}
