/*
 * Hands text to the Qt clipboard and addresses to the shared opener, and does nothing when the one
 * it needs is missing.
 */
#include "ui/desktop/QtSystemActions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "platform/desktop/XdgOpen.h"

namespace wren::ui {

QtSystemActions::QtSystemActions(std::shared_ptr<XdgOpen> opener, std::string languageSettings)
    : opener_(std::move(opener)), languageSettings_(std::move(languageSettings)) {}

void QtSystemActions::copy(const std::string& text) {
  if (auto* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

void QtSystemActions::open(const std::string& url) {
  if (opener_) opener_->open(url);
}

void QtSystemActions::openLanguageSettings() {
  // The address is tested too, so that the opener is not called with an empty one.
  if (opener_ && !languageSettings_.empty()) opener_->open(languageSettings_);
}

}  // namespace wren::ui
