// The UI suite runs inside one QGuiApplication on the display that tests/support/with-display-session
// provides.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <dlfcn.h>

int main(int argc, char** argv) {
  // Mesa unloads its driver when the last GL context goes; kept loaded, the driver's own allocations
  // that live until exit are reported under its name, which the leak suppressions match, rather than
  // as "<unknown module>".
  for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
    dlopen(driver, RTLD_NOW | RTLD_NODELETE);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
