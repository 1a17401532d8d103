#pragma once
// The system actions over the desktop session: the clipboard through Qt, addresses and the language
// settings through the desktop's opener program.

#include <memory>
#include <string>

#include "core/platform/SystemActions.h"

namespace wren {
class XdgOpen;
}

namespace wren::ui {

class QtSystemActions : public SystemActions {
 public:
  /// `opener` starts the desktop's handler for an address; `languageSettings` is the address of the
  /// desktop's region and language settings, empty where the desktop has none.
  QtSystemActions(std::shared_ptr<XdgOpen> opener, std::string languageSettings = {});
  /// Plain text only, to the clipboard (and the primary selection is left alone). GUI thread.
  void copy(const std::string& text) override;
  void open(const std::string& url) override;
  void openLanguageSettings() override;

 private:
  std::shared_ptr<XdgOpen> opener_;
  std::string languageSettings_;
};

}  // namespace wren::ui
