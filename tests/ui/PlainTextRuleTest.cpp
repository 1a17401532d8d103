// Every text element of the module shows plain text: a Text, Label, TextEdit or TextArea that does not
// say `textFormat: Text.PlainText` (TextEdit.PlainText for the editors) would read a service's or a
// user's string as markup. Rich text is never chosen anywhere.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdlib>

namespace wren::ui {
namespace plainTextRuleTest {
namespace {

struct Finding {
  QString file;
  int line;
  QString what;
};

// The body of the object that opens at `open` (the index of its '{'), without its nested objects.
QString ownBody(const QString& text, qsizetype open) {
  QString out;
  int depth = 0;
  for (qsizetype i = open; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'{') {
      ++depth;
      continue;
    }
    if (c == u'}') {
      if (--depth == 0) break;
      continue;
    }
    if (depth == 1) out += c;
  }
  return out;
}

std::vector<Finding> check(const QString& file, const QString& text) {
  std::vector<Finding> out;
  auto lineOf = [&](qsizetype at) { return static_cast<int>(text.left(at).count(u'\n')) + 1; };
  static const QRegularExpression element(
      QStringLiteral(R"((?<![\w.])(?:T\.)?(Text|Label|TextEdit|TextArea)\s*\{)"));
  for (auto it = element.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    const QString type = m.captured(1);
    const QString body = ownBody(text, m.capturedEnd() - 1);
    const QString want = (type == u"TextEdit" || type == u"TextArea") ? QStringLiteral("TextEdit.PlainText")
                                                                      : QStringLiteral("Text.PlainText");
    static const QRegularExpression format(
        QStringLiteral(R"((?:^|[\s;])textFormat\s*:\s*([\w.]+)\s*(?:;|$))"),
        QRegularExpression::MultilineOption);
    const auto f = format.match(body);
    if (!f.hasMatch()) {
      out.push_back({file, lineOf(m.capturedStart()), type + QStringLiteral(" without textFormat")});
    } else if (f.captured(1) != want) {
      out.push_back({file, lineOf(m.capturedStart()), type + QStringLiteral(" with ") + f.captured(1)});
    }
  }
  // An attached tooltip (ToolTip.text on a control) is drawn by the controls style's own tooltip,
  // which reads its text as markup; a tooltip of our own is the kit's, whose text is plain.
  static const QRegularExpression attachedTip(QStringLiteral(R"((?<![\w])(?:T\.)?ToolTip\.(text|show)\b)"));
  for (auto it = attachedTip.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out.push_back({file, lineOf(m.capturedStart()), QStringLiteral("attached tooltip ") + m.captured(0)});
  }
  static const QRegularExpression tipElement(QStringLiteral(R"((?<![\w.])(?:T\.)?ToolTip\s*\{)"));
  if (!file.endsWith(QStringLiteral("KitToolTip.qml"))) {
    for (auto it = tipElement.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      out.push_back({file, lineOf(m.capturedStart()), QStringLiteral("a tooltip that is not KitToolTip")});
    }
  }
  static const QRegularExpression rich(
      QStringLiteral(R"(\b(?:Text|TextEdit)\.(RichText|StyledText|MarkdownText|AutoText)\b)"));
  for (auto it = rich.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out.push_back({file, lineOf(m.capturedStart()), m.captured(0)});
  }
  return out;
}

TEST(PlainText, TheRuleCatchesWhatItShould) {
  const std::pair<const char*, int> cases[] = {
      {"Text { text: name; textFormat: Text.PlainText }", 0},
      {"Text { text: name }", 1},
      {"Text { text: name; textFormat: Text.StyledText }", 2},  // the element and the format
      {"Label {\n  text: name\n  Rectangle { }\n}", 1},
      {"T.Label { textFormat: Text.PlainText\n text: name }", 0},
      // A nested object's setting is not the outer text's.
      {"Text { text: name; Item { property int textFormat: Text.PlainText } }", 1},
      {"component Caption: Text { font: WrenFont.micro }", 1},
      {"TextEdit { textFormat: TextEdit.PlainText }", 0},
      {"TextInput { text: name }", 0},  // always plain
      {"WideText { }", 0},
      {"Text { textFormat: cond ? Text.PlainText : Text.RichText }", 2},
      // Tooltips: the kit's is plain; an attached one or a tooltip of another make is not.
      {"Item { KitToolTip { text: server.name; shown: hovered } }", 0},
      {"T.AbstractButton { T.ToolTip.text: server.name; T.ToolTip.visible: hovered }", 1},
      {"Button { ToolTip.text: name }", 1},
      {"Item { onHovered: ToolTip.show(name) }", 1},
      {"Item { T.ToolTip { text: name } }", 1},
      {"Item { T.ToolTip.visible: false }", 0},
  };
  for (auto [qml, findings] : cases) {
    EXPECT_EQ(check(QStringLiteral("case.qml"), QString::fromUtf8(qml)).size(),
              static_cast<std::size_t>(findings))
        << qml;
  }
}

TEST(PlainText, EveryTextOfTheModuleIsPlain) {
  const char* source = std::getenv("WREN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "WREN_SOURCE_DIR names the source tree";
  const QString root = QDir(QString::fromUtf8(source)).filePath(QStringLiteral("src/ui/qml"));
  int files = 0;
  std::vector<Finding> findings;
  for (QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
       it.hasNext();) {
    const QString path = it.next();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    ++files;
    for (auto& f : check(QDir(root).relativeFilePath(path), QString::fromUtf8(file.readAll())))
      findings.push_back(f);
  }
  EXPECT_GT(files, 50);
  for (const auto& f : findings)
    ADD_FAILURE() << f.file.toStdString() << ":" << f.line << ": " << f.what.toStdString();
}

}  // namespace
}  // namespace plainTextRuleTest
}  // namespace wren::ui
