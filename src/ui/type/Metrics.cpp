#include "ui/type/Metrics.h"

#include <cstdlib>
#include <cstring>

namespace wren::ui {

bool Metrics::isSnapshot() {
  const char* v = std::getenv("WREN_SNAPSHOT");
  return v && std::strcmp(v, "1") == 0;
}

}  // namespace wren::ui
