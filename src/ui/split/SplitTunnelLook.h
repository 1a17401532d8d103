#pragma once
// The split-tunnel page's view-model: the entry field and its add path, the message a refused entry
// gets, the list with each entry's kind and the count line, the kill-switch card and the note on when
// changes apply. The list lives in the model; this keeps only the field's text and the last message,
// which any change of the text clears. GUI thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class SplitTunnelLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// The entry field's text, as typed.
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  /// The last refusal, translated; empty when there is none.
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY textChanged)
  /// Each {entry (verbatim), address, symbol (an icon of the table), kind (translated)}, in the list's order.
  Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
  /// Translated; empty for an empty list.
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  /// Translated: whether a change reaches the running tunnel now.
  Q_PROPERTY(QString applyNote READ applyNote NOTIFY changed)
  /// Translated placeholder of the entry field.
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)

 public:
  /// The documentation name both the placeholder and the model's refusal use.
  static constexpr std::string_view exampleSite = "example.com";

  explicit SplitTunnelLook(QObject* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  QString error() const { return error_; }
  bool addEnabled() const { return addEnabled(text_.toStdString()); }
  QVariantList entries() const;
  QString countLine() const;
  bool killSwitch() const { return adapter() && adapter()->model().killSwitch(); }
  bool busy() const { return adapter() && adapter()->model().busy(); }
  QString applyNote() const;
  QString placeholder() const;

  /// The Add button and Return: adds the trimmed text through the model. Blank text only asks for
  /// the field's focus; a refusal keeps the text and sets `error`; an entry taken (or already there)
  /// empties the field and asks for its focus.
  Q_INVOKABLE void add();
  Q_INVOKABLE void remove(const QString& entry);
  /// Turns the kill switch off so that the list applies; the model reconnects a running tunnel.
  Q_INVOKABLE void turnOffKillSwitch();
  Q_INVOKABLE static bool isWide(double width) { return width >= 600; }

  /// The Add button is enabled while the text without spaces and tabs at both ends is not empty
  /// (a line break counts as text here).
  static bool addEnabled(std::string_view text);
  /// The text the model is handed: white space and line breaks removed at both ends.
  static std::string trimmed(std::string_view text);
  /// "1 skips the VPN", else "{n} skip the VPN", translated; empty for none.
  static std::string countLine(std::size_t count);
  /// "Changes apply right away." only while the tunnel is on.
  static std::string applyNote(bool tunnelOn);

 Q_SIGNALS:
  void textChanged();
  void errorChanged();
  void changed();
  /// The entry field should take the keyboard focus.
  void focusField();
  /// A refusal to announce to assistive technology (translated).
  void announce(const QString& message);

 private:
  void recompute() override { Q_EMIT changed(); }
  void setError(const QString& error);

  QString text_;
  QString error_;
};

}  // namespace wren::ui
