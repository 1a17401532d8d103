// The scene-graph rule: software where there is no usable GPU, OpenGL on a real one, the user's
// override first, Qt's own variable left to Qt.
#include "ui/render/SceneGraphChoice.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QSGRendererInterface>

#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"

namespace wren::ui {
namespace sceneGraphChoiceTest {
namespace {

using Backend = SceneGraphChoice::Backend;

TEST(SceneGraphChoice, DecidesByOverrideThenGpu) {
  const QString llvmpipe = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
  const QString gpu = QStringLiteral("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)");
  const struct {
    const char* name;
    SceneGraphChoice::Facts facts;
    Backend backend;
    bool probe;  // whether the rule needed the GL probe
  } cases[] = {
      {"no render node", {{}, false, false, false, std::nullopt}, Backend::Software, false},
      {"render node, GPU", {{}, false, true, false, gpu}, Backend::OpenGl, true},
      {"render node, llvmpipe", {{}, false, true, false, llvmpipe}, Backend::Software, true},
      {"render node, softpipe", {{}, false, true, false, QStringLiteral("softpipe")}, Backend::Software, true},
      {"render node, no context", {{}, false, true, false, std::nullopt}, Backend::Software, true},
      {"Mesa told to rasterise in software", {{}, false, true, true, gpu}, Backend::Software, false},
      {"override software on a GPU", {QStringLiteral("software"), false, true, false, gpu}, Backend::Software, false},
      {"override OpenGL without a GPU", {QStringLiteral("OpenGL"), false, false, false, std::nullopt}, Backend::OpenGl, false},
      {"unknown override ignored", {QStringLiteral("vulkan"), false, false, false, std::nullopt}, Backend::Software, false},
      {"QT_QUICK_BACKEND left to Qt", {{}, true, false, false, std::nullopt}, Backend::QtDefault, false},
      {"override beats QT_QUICK_BACKEND", {QStringLiteral("opengl"), true, false, false, std::nullopt}, Backend::OpenGl, false},
  };
  for (const auto& c : cases) {
    const auto d = SceneGraphChoice::decide(c.facts);
    EXPECT_EQ(d.backend, c.backend) << c.name << ": " << d.reason.toStdString();
    EXPECT_FALSE(d.reason.isEmpty()) << c.name;
    EXPECT_EQ(SceneGraphChoice::needsProbe(c.facts), c.probe) << c.name;
  }
  EXPECT_TRUE(SceneGraphChoice::decide({QStringLiteral("vulkan"), false, false, false, std::nullopt})
                  .reason.contains(QLatin1String("vulkan")));
}

// This machine (Xvfb with Mesa's software OpenGL, no render node) draws with the software adaptation,
// as the product does on it, unless the run asked for OpenGL.
TEST(SceneGraphChoice, ThisProcessUsesTheChosenBackend) {
  const auto facts = SceneGraphChoice::gather();
  const auto expected = SceneGraphChoice::decide(facts).backend;
  EXPECT_EQ(test::root().sceneGraph(), expected);
  if (expected == Backend::Software) {
    // The software adaptation is a scene-graph backend of its own; the graphics API stays Qt's default.
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
  }
  if (expected == Backend::OpenGl) {
    EXPECT_NE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    EXPECT_EQ(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
  }
}

}  // namespace
}  // namespace sceneGraphChoiceTest
}  // namespace wren::ui
