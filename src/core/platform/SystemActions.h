#pragma once
// The system actions that need the desktop session (clipboard, URL handler, settings app). The UI layer
// supplies the implementation; core only decides what may be handed over.

#include <string>

namespace wren {

class SystemActions {
 public:
  virtual ~SystemActions() = default;
  /// Replaces the clipboard's contents with `text` as plain text only. Called on the UI thread.
  virtual void copy(const std::string& text) = 0;
  /// Opens `url` in the user's default application for it. Receives only URLs that
  /// `Platform::isOpenable` accepted; never through a shell. Does not wait for the application.
  virtual void open(const std::string& url) = 0;
  /// Opens the desktop's language and region settings, where the desktop has them.
  virtual void openLanguageSettings() = 0;
};

}  // namespace wren
