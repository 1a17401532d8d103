#include "core/api/RotateAnswer.h"

#include "platform/json/KeyTable.h"

namespace wren {

namespace {
using Answer = ApiClient::RotateAnswer;
const auto rotationKeys = json::table(             //
    json::required("id", &Answer::Rotation::id),   //
    json::required("state", &Answer::Rotation::state),  //
    json::required("new_public_key", &Answer::Rotation::newPublicKey));
const auto keys = json::table(                      //
    json::required("rotation", &Answer::rotation),  //
    json::required("profiles", &Answer::profiles),  //
    json::optional("dropped", &Answer::dropped));
}  // namespace

Answer::Rotation Answer::Rotation::read(const json::Value& v) { return rotationKeys.read(v); }
void Answer::Rotation::write(json::Ordered& out) const { rotationKeys.write(*this, out); }
Answer Answer::read(const json::Value& v) { return keys.read(v); }
void Answer::write(json::Ordered& out) const { keys.write(*this, out); }

}  // namespace wren
