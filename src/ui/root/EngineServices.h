#pragma once
// How QML singletons reach the composition root's objects: the root attaches each object to the QML
// engine by its type's name, and the singleton's create() takes it from the engine it is created
// for. Several engines (tests, the gallery) can live side by side, and nothing is a process global.

#include <QObject>
#include <QQmlEngine>

namespace wren::ui {

class EngineServices {
 public:
  /// Attaches `object` to `engine` under `name`; the engine never takes ownership. GUI thread.
  static void attach(QQmlEngine& engine, const char* name, QObject* object);
  /// The object attached under `name`, or null.
  static QObject* find(QQmlEngine* engine, const char* name);

  /// For a singleton's create(): the attached object of type T, else a fresh default one owned by the
  /// engine (so a QML file loaded without a root, as qmllint's or a designer's, still works).
  template <class T>
  static T* singleton(QQmlEngine* engine, const char* name) {
    if (auto* found = qobject_cast<T*>(find(engine, name))) {
      QJSEngine::setObjectOwnership(found, QJSEngine::CppOwnership);
      return found;
    }
    auto* made = new T(engine);
    attach(*engine, name, made);
    return made;
  }
};

}  // namespace wren::ui
