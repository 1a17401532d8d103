#pragma once
// Which scene graph draws the windows. On a machine without a usable GPU, Qt Quick's software
// adaptation draws the kit the same as OpenGL (every custom item is a painted item) at well under half
// the memory and CPU of OpenGL over a software rasteriser, so the app picks it there; elsewhere it
// draws with OpenGL.
//   WREN_SCENE_GRAPH=software|opengl overrides the choice; Qt's own QT_QUICK_BACKEND (when set) is
//   left to decide.

#include <QString>
#include <optional>

namespace wren::ui {

class SceneGraphChoice {
 public:
  enum class Backend { Software, OpenGl, QtDefault };

  /// What the choice looks at.
  struct Facts {
    /// WREN_SCENE_GRAPH as set (empty when unset).
    QString override;
    /// QT_QUICK_BACKEND is set to something: the user chose through Qt.
    bool qtChoice = false;
    /// A DRM render node (/dev/dri/renderD*) that this user may open.
    bool renderNode = false;
    /// LIBGL_ALWAYS_SOFTWARE asks Mesa for its software rasteriser.
    bool softwareGlForced = false;
    /// GL_RENDERER of a probe context; nothing when no context could be made (or none was tried).
    std::optional<QString> glRenderer;
  };

  struct Decision {
    Backend backend = Backend::QtDefault;
    /// Why, in a few words (for the log).
    QString reason;
  };

  /// The rule. An unknown override is ignored (the reason says so).
  static Decision decide(const Facts& facts);
  /// Whether a GL_RENDERER string names a software rasteriser (llvmpipe, softpipe, swrast, ...).
  static bool isSoftwareRenderer(const QString& renderer);
  /// Whether the rule needs the GL probe for these facts (everything else already decides).
  static bool needsProbe(const Facts& facts);

  /// Reads the environment and the render nodes; probes GL only when the rule needs it. GUI thread,
  /// after the application object exists.
  static Facts gather();
  /// Gathers, decides and sets the scene graph for every window made afterwards. GUI thread, after
  /// the application object exists and before the first window; logs the decision.
  static Decision apply();
};

}  // namespace wren::ui
