/*
 * Prints with an explicit length, since a view need not be null-terminated.
 */
#include "core/store/SecretStore.h"

#include <cstdio>

namespace wren {

void reportToStderr(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace wren
