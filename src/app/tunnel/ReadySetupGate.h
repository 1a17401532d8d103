#pragma once
// The set-up gate of a system whose provider needs no approval step: always ready.

#include "app/tunnel/SetupGate.h"

namespace wren {

class ReadySetupGate final : public SetupGate {
 public:
  boost::asio::awaitable<void> replaceIfDue() override;
  bool isReady() const override { return true; }
  void present() override {}
};

}  // namespace wren
