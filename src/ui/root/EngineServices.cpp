/*
 * Keeps service pointers as dynamic properties of a QML engine, so find returns only what attach
 * stored on that same engine under the same name.
 */
#include "ui/root/EngineServices.h"

#include <QByteArray>
#include <QVariant>

namespace wren::ui {
namespace {

QByteArray key(const char* name) { return QByteArray("_wren_service_") + name; }

}  // namespace

void EngineServices::attach(QQmlEngine& engine, const char* name, QObject* object) {
  engine.setProperty(key(name).constData(), QVariant::fromValue(object));
}

QObject* EngineServices::find(QQmlEngine* engine, const char* name) {
  if (!engine) return nullptr;
  // A name never attached gives an invalid QVariant, which converts to null.
  return engine->property(key(name).constData()).value<QObject*>();
}

}  // namespace wren::ui
