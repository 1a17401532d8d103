/*
 * Picks the scene graph in three steps: gather reads the environment and the device nodes, decide
 * maps those facts to a backend and a reason, and apply sets the backend on QQuickWindow and logs
 * both. needsProbe lets gather skip the costly GL context whenever decide would return before
 * looking at the renderer, so a condition changed in one must be changed in the other.
 */
#include "ui/render/SceneGraphChoice.h"

#include <QDir>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <unistd.h>

namespace wren::ui {
namespace {

Q_LOGGING_CATEGORY(lcScene, "wren.scenegraph")

QString environment(const char* name) { return qEnvironmentVariable(name).trimmed(); }

bool anyRenderNode() {
  const QDir dri(QStringLiteral("/dev/dri"));
  // Device nodes are not regular files, so QDir::System is needed for them to be listed.
  for (const QString& node : dri.entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files)) {
    // A node can exist without this user having rights to it, so access is tested and not mere
    // presence.
    if (::access(QFile::encodeName(dri.filePath(node)).constData(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

// A throwaway context: the driver Mesa loads for it is unloaded again with the context.
std::optional<QString> probeRenderer() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return std::nullopt;
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::optional<QString> renderer;
  // The string belongs to the GL implementation, so it is copied while the context is still
  // current. A null name leaves the result empty, which decide treats as no context.
  if (name) renderer = QString::fromUtf8(name);
  context.doneCurrent();
  return renderer;
}

}  // namespace

bool SceneGraphChoice::isSoftwareRenderer(const QString& renderer) {
  for (const char* word : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe", "swiftshader"}) {
    // Drivers add details around the name, so the word may stand anywhere in the string and in any
    // case.
    if (renderer.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
  }
  return false;
}

SceneGraphChoice::Decision SceneGraphChoice::decide(const Facts& facts) {
  QString ignored;
  if (!facts.override.isEmpty()) {
    const QString wanted = facts.override.toLower();
    if (wanted == QLatin1String("software")) return {Backend::Software, QStringLiteral("WREN_SCENE_GRAPH=software")};
    if (wanted == QLatin1String("opengl")) return {Backend::OpenGl, QStringLiteral("WREN_SCENE_GRAPH=opengl")};
    // The rules below still run, and this prefix goes in front of whichever reason they give:
    // "vulkan" without a render node ends as: unknown WREN_SCENE_GRAPH "vulkan" ignored; no GPU
    // render node.
    ignored = QStringLiteral("unknown WREN_SCENE_GRAPH \"%1\" ignored; ").arg(facts.override);
  }
  if (facts.qtChoice) return {Backend::QtDefault, ignored + QStringLiteral("QT_QUICK_BACKEND decides")};
  if (!facts.renderNode) return {Backend::Software, ignored + QStringLiteral("no GPU render node")};
  if (facts.softwareGlForced) return {Backend::Software, ignored + QStringLiteral("LIBGL_ALWAYS_SOFTWARE")};
  if (!facts.glRenderer) return {Backend::Software, ignored + QStringLiteral("no OpenGL context")};
  if (isSoftwareRenderer(*facts.glRenderer))
    return {Backend::Software, ignored + QStringLiteral("software rasteriser (%1)").arg(*facts.glRenderer)};
  return {Backend::OpenGl, ignored + QStringLiteral("GPU (%1)").arg(*facts.glRenderer)};
}

bool SceneGraphChoice::needsProbe(const Facts& facts) {
  const QString wanted = facts.override.toLower();
  if (wanted == QLatin1String("software") || wanted == QLatin1String("opengl")) return false;
  return !facts.qtChoice && facts.renderNode && !facts.softwareGlForced;
}

SceneGraphChoice::Facts SceneGraphChoice::gather() {
  Facts facts;
  facts.override = environment("WREN_SCENE_GRAPH");
  facts.qtChoice = !environment("QT_QUICK_BACKEND").isEmpty();
  facts.renderNode = anyRenderNode();
  const QString forced = environment("LIBGL_ALWAYS_SOFTWARE");
  // A value of 0 or false, in any case, counts as not forced; any other non-empty value, such as
  // 1, counts as forced.
  facts.softwareGlForced = !forced.isEmpty() && forced != QLatin1String("0") && forced.toLower() != QLatin1String("false");
  // Must come last, because needsProbe reads the four facts filled in above.
  if (needsProbe(facts)) facts.glRenderer = probeRenderer();
  return facts;
}

SceneGraphChoice::Decision SceneGraphChoice::apply() {
  Decision decision = decide(gather());
  switch (decision.backend) {
    case Backend::Software:
      QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
      break;
    case Backend::OpenGl:
      QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
      break;
    // Nothing is set here, so that Qt follows QT_QUICK_BACKEND by itself.
    case Backend::QtDefault:
      break;
  }
  qCInfo(lcScene, "scene graph: %s (%s)",
         decision.backend == Backend::Software ? "software" : decision.backend == Backend::OpenGl ? "OpenGL" : "Qt's choice",
         qPrintable(decision.reason));
  return decision;
}

}  // namespace wren::ui
