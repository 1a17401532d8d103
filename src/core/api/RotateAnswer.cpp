/*
 * Binds JSON keys to struct members in two constant tables, each serving both reading and writing,
 * so a key changed there changes in both directions at once.
 */
#include "core/api/RotateAnswer.h"

#include "platform/json/KeyTable.h"

namespace wren {

namespace {
using Rotate = ApiClient::RotateAnswer;
const auto rotationKeys = json::table(             //
    json::required("id", &Rotate::Rotation::id),   //
    json::required("state", &Rotate::Rotation::state),  //
    json::required("new_public_key", &Rotate::Rotation::newPublicKey));
// Only `dropped` may be missing: an answer without it still reads, while one lacking `rotation` or
// `profiles` throws.
const auto rotateKeys = json::table(                      //
    json::required("rotation", &Rotate::rotation),  //
    json::required("profiles", &Rotate::profiles),  //
    json::optional("dropped", &Rotate::dropped));
}  // namespace

Rotate::Rotation Rotate::Rotation::read(const json::Value& v) { return rotationKeys.read(v); }
void Rotate::Rotation::write(json::Ordered& out) const { rotationKeys.write(*this, out); }
Rotate Rotate::read(const json::Value& v) { return rotateKeys.read(v); }
void Rotate::write(json::Ordered& out) const { rotateKeys.write(*this, out); }

}  // namespace wren
