#include "core/keys/ConnectKeys.h"

#include <algorithm>

#include "platform/json/KeyTable.h"

namespace wren::ConnectKeys {
namespace {

const auto termsKeys = json::table(                                                     //
    json::lenient("lease_seconds", &Terms::leaseSeconds, defaultLease).acceptWholeFloats(),  //
    json::lenient("renew_seconds", &Terms::renewSeconds, defaultRenew).acceptWholeFloats(),  //
    json::lenient("ticket", &Terms::ticket),                                             //
    json::lenient("wake_pub", &Terms::wakePub));

const auto recordKeys = json::table(         //
    json::required("renew", &Record::renew),  //
    json::required("lease", &Record::lease),  //
    json::required("renewedAt", &Record::renewedAt));

}  // namespace

Terms Terms::read(const json::Value& v) { return termsKeys.read(v); }
void Terms::write(json::Ordered& out) const { termsKeys.write(*this, out); }
Record Record::read(const json::Value& v) { return recordKeys.read(v); }
void Record::write(json::Ordered& out) const { recordKeys.write(*this, out); }

Record recordFor(const Terms& terms, double nowUnix) {
  return Record{static_cast<double>(std::clamp<std::int64_t>(terms.renewSeconds, 60, 3600)),
                static_cast<double>(std::clamp<std::int64_t>(terms.leaseSeconds, 120, 86400)), nowUnix};
}

bool beatDue(double lastBeat, double now, double renew) { return now - lastBeat >= renew; }

}  // namespace wren::ConnectKeys
