// The local deployment: the service is the loopback simulator in tools/. Hosts live under the
// reserved ".test" domain (RFC 6761) and resolve through the table below to 127.0.80.x, so names,
// pins and Host headers are those of real names while every connection stays on this machine.
// Keys, pins and the trust anchor are the simulator's; entries left empty here are filled in by the
// simulator's issues as it gains each service.

#include "platform/deploy/Deployment.h"

namespace wren {

const Deployment& Deployment::compiled() {
  static const Deployment unit = [] {
    Deployment d;
    d.name = "local";
    d.identifierPrefix = "test.wren.local";

    d.apiHost = "api.wren.test";
    d.serviceDomain = "wren.test";
    d.apiBaseUrl = "https://api.wren.test";
    d.apiPins = {"wPok+VArFAEFguLtLucBvaMh29V3roMpyshph8xHo7o=", "m7NGV25CSRR9DTnd+nnjdngaBzQ0D46WSNpIZKysA8c=",
                 "pkVkMvJPqnItqGqj2AHKR3FjGUfNRuB77hsgt+oEj+A=", "TdJmqlPLdBFGpOZc5PL0dzt4FUmt8+RmOCWtWHRqSt4=",
                 "5i4uxFo/N2SRs9kDVbV4H8BfyCMqpBMfqLOAsxPrq5k="};
    d.apiPinsExpire = "2027-06-01T00:00:00Z";

    d.relaySeeds = {};
    d.edgeHosts = {"wren-edge.apps-a.test"};
    d.edgeSuffixes = {".apps-a.test", ".apps-b.test", ".containers-c.test", ".workers-d.test"};

    // Made once by tools/service/endpoint-signers.mjs; the private halves are the simulator's only.
    d.endpointSignerKeys = {{"k1", "Tg+qGe+gwltw619VR6WGzXXKhhYbtQrWlvIMPyJRt18="},
                            {"k2", "JJcBx0ZB7Pca/HV0Y1swn3RP7zSwITWWyGIBSQLlWp4="}};
    d.endpointMirrors = {
        "https://blob.mirror-a.test/wren-endpoints/v1/endpoints.json",
        "https://raw.code.test/wren-org/endpoints/main/endpoints.json",
        "https://wren-org.pages.code.test/endpoints/endpoints.json",
        "https://cdn-a.files.test/gh/wren-org/endpoints@main/endpoints.json",
        "https://cdn-b.files.test/gh/wren-org/endpoints@main/endpoints.json",
        "doh:https://doh.resolver.test/resolve?name=_ep.wren.test&type=TXT",
        "https://config.wren.test/v1/endpoints.json",
        "nostr:board1.relays.test",
        "nostr:board2.relays.test",
        "nostr:board3.relays.test",
        "nostr:board4.relays.test",
        "nostr:board5.relays.test",
        "nostr:board6.relays.test",
        "nostr:board7.relays.test",
        "nostr:board8.relays.test",
    };

    d.nostrAuthor = "";
    d.inboxRelays = {"inbox1.relays.test", "inbox2.relays.test", "inbox3.relays.test", "inbox4.relays.test",
                     "inbox5.relays.test", "inbox6.relays.test", "inbox7.relays.test", "inbox8.relays.test",
                     "inbox9.relays.test", "inbox10.relays.test", "inbox11.relays.test"};
    d.inboxSeedLabel = "wren-inbox-seed-v01";
    d.inboxTagLabel = "wrntag";
    d.inboxRequestAad = "wren-inbox-req-1";
    d.inboxAnswerAad = "wren-inbox-ans-1";

    d.wakeLabel = "wren-wake-v1";
    d.wakeDayLabel = "wren-wake-day-";

    d.pqPskLabel = "wren-pq-psk-v001";

    d.linkFronts = {{"account.wren.test", "account.front.test"},
                    {"wren.test", "www.front.test"},
                    {"www.wren.test", "www.front.test"}};

    d.codeHost = "code.test";
    d.codeOrganisation = "wren-org";
    d.downloadHost = "dl.wren.test";
    d.releaseCodePath = "/linux/releases/download/v";
    d.releaseDownloadPath = "/linux/";
    d.releaseSuffix = ".tar.gz";
    d.releaseSigner = "WRENLOCAL1";

    d.pwnedRangeBaseUrl = "https://pwned.wren.test";

    d.resolve = ResolveTable{
        "api.wren.test:*:127.0.80.1",
        "config.wren.test:*:127.0.80.2",
        "account.wren.test:*:127.0.80.3",
        "wren.test:*:127.0.80.4",
        "www.wren.test:*:127.0.80.4",
        "dl.wren.test:*:127.0.80.5",
        "wren-edge.apps-a.test:*:127.0.80.6",
        "doh.resolver.test:*:127.0.80.7",
        "blob.mirror-a.test:*:127.0.80.8",
        "raw.code.test:*:127.0.80.9",
        "wren-org.pages.code.test:*:127.0.80.10",
        "cdn-a.files.test:*:127.0.80.11",
        "cdn-b.files.test:*:127.0.80.12",
        "code.test:*:127.0.80.13",
        "account.front.test:*:127.0.80.14",
        "www.front.test:*:127.0.80.15",
    };
    for (int i = 1; i <= 8; ++i) {
      d.resolve.add("board" + std::to_string(i) + ".relays.test:*:127.0.81." + std::to_string(i));
    }
    for (int i = 1; i <= 11; ++i) {
      d.resolve.add("inbox" + std::to_string(i) + ".relays.test:*:127.0.82." + std::to_string(i));
    }
    return d;
  }();
  return unit;
}

}  // namespace wren
