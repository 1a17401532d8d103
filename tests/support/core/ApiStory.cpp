/*
 * Plays a fixed sequence of sign-ins, registrations and sign-outs with three clients against one
 * simulator and records the results without judging them. Each device has its own keychain, which
 * stored condenses into a comparable snapshot, while failure turns an expected API error into its
 * code. The order matters throughout: later steps rely on the account, tokens and device slots
 * left by earlier ones, and snapshots are taken before the next step can change them.
 */
#include "support/core/ApiStory.h"

#include "core/keys/RequestProof.h"

#include "support/core/LiveApiClient.h"

namespace wren::test {

namespace {

using Key = Keychain::Key;

ApiStory::Stored stored(const LiveApiClient& device) {
  ApiStory::Stored s;
  s.accessToken = device.keychain.string(Key::accessToken).has_value();
  s.refreshToken = device.keychain.string(Key::refreshToken).has_value();
  if (auto text = device.keychain.string(Key::account)) {
    try {
      s.accountNumber = json::decode<Account>(*text).accountNumber;
    } catch (const json::Error&) {
      // A marker instead of an exception keeps a damaged record distinct from a missing one, which
      // leaves the field empty.
      s.accountNumber = "<unreadable>";
    }
  }
  return s;
}

// The code of the error `op` fails with; empty when it succeeds.
template <class T>
std::string failure(LiveApiClient& device, boost::asio::awaitable<T> op) {
  try {
    device.run(std::move(op));
  } catch (const ApiError& e) {
    // Other exception types pass through and end the story.
    return e.code;
  }
  return {};
}

struct Link {
  std::string pollBefore;
  ApiClient::TvPending pending;
  std::string pollAfter;
  std::string account;
};

// `device` signs in by device code; `approver` looks the code up and approves it.
Link linkSignIn(LiveApiClient& device, LiveApiClient& approver, const std::string& label) {
  Link out;
  auto started = device.run(device.client->linkStart(label));
  // Polled before the approval on purpose, to record the answer for a code still waiting. The new
  // device uses the device code throughout, the approver the user code.
  out.pollBefore = failure(device, device.client->linkPoll(started.deviceCode));
  out.pending = approver.run(approver.client->tvLookup(started.userCode));
  approver.run(approver.client->tvDecide(started.userCode, true));
  out.pollAfter = device.run(device.client->linkPoll(started.deviceCode));
  out.account = device.run(device.client->linkRedeem(started.deviceCode)).accountNumber;
  return out;
}

}  // namespace

ApiStory ApiStory::run(const ServiceSimulator& sim) {
  ApiStory story;
  const std::string laptopTunnel(laptopKey), phoneTunnel(phoneKey), tvTunnel(tvKey);

  // The phone is the account's first device; the service checks its proofs with the key it gave.
  LiveApiClient phone;
  auto first = sim.command({{"cmd", "session"}, {"email", "user@wren.test"},
                            {"proofKey", RequestProof::publicKey(phone.keychain)}});
  story.account = first.at("account").get<std::string>();
  phone.keychain.set(std::optional<std::string>(first.at("access_token").get<std::string>()), Key::accessToken);
  phone.keychain.set(std::optional<std::string>(first.at("refresh_token").get<std::string>()), Key::refreshToken);
  // With a limit of two, the laptop and the phone fill the account once both have registered.
  sim.command({{"cmd", "account"}, {"account", story.account}, {"deviceLimit", 2}});

  LiveApiClient laptop;
  auto link = linkSignIn(laptop, phone, "Work laptop");
  story.pollBeforeApproval = link.pollBefore;
  story.pending = link.pending;
  story.pollAfterApproval = link.pollAfter;
  story.redeemedAccount = link.account;
  story.laptopSignedIn = stored(laptop);

  laptop.keychain.set(std::optional<std::string>("1"), Key::connectKeysOffered);
  auto servers = laptop.run(laptop.client->fleet());
  if (servers.empty()) throw std::runtime_error("the simulator's fleet is empty");
  const std::string server = servers.front().id;
  story.withPq = laptop.run(laptop.client->registerDevice(laptopTunnel, server, "Work laptop", "wifi"));
  // Asked right after the registration, since a later one could change the answer. A reply that is
  // not a string leaves servicePsk empty.
  auto psk = sim.command({{"cmd", "lastPsk"}}).at("psk");
  if (psk.is_string()) story.servicePsk = psk.get<std::string>();
  story.leaseAfterPq = ConnectKeys::load(laptop.keychain);

  // The canned reply has a plain preshared_key and no post-quantum part, and names the server
  // chosen above. The laptop registers again with the same tunnel key, so the two leases can be
  // compared.
  sim.script({"/v1/devices", 200,
              R"({"device_id":77,"address":"10.64.0.9/32","preshared_key":")" + std::string(plainPsk) +
                  R"(","server":{"id":")" + server + R"(","public_key":"U1JW","host":"203.0.113.9","ports":[51820]}})",
              "POST", 1});
  story.withoutPq = laptop.run(laptop.client->registerDevice(laptopTunnel, server, "Work laptop", "wifi"));
  story.leaseAfterPlain = ConnectKeys::load(laptop.keychain);

  phone.run(phone.client->registerDevice(phoneTunnel, server, "Phone", std::nullopt));
  story.atLimit = laptop.run(laptop.client->devices(laptopTunnel));
  // The slot id is found by the label the phone registered with; it stays 0 if no entry matches.
  for (const auto& d : story.atLimit.devices) {
    if (d.label == "Phone") story.phoneSlot = d.id;
  }
  laptop.run(laptop.client->replaceDevice(story.phoneSlot, laptopTunnel));
  story.afterReplace = laptop.run(laptop.client->devices(laptopTunnel));
  // The failing call comes first, so the snapshot after it shows what the phone keeps once it has
  // met the refusal. The television is recorded in the same order below.
  story.phoneErrorAfterReplace = failure(phone, phone.client->devices(phoneTunnel));
  story.phoneAfterReplace = stored(phone);

  LiveApiClient tv;
  // The laptop approves this time, as the phone has lost its place on the account.
  linkSignIn(tv, laptop, "Living room");
  tv.run(tv.client->registerDevice(tvTunnel, server, "Living room", std::nullopt));
  laptop.run(laptop.client->signOutOtherDevices(laptopTunnel));
  story.tvErrorAfterOthersOut = failure(tv, tv.client->devices(tvTunnel));
  story.tvAfterOthersOut = stored(tv);
  story.laptopAfterOthersOut = stored(laptop);
  story.accountAfterOthersOut = sim.command({{"cmd", "account"}, {"account", story.account}});

  // The laptop signs out last because the steps above need its session. Its keychain and the
  // simulator's account are then read separately, giving both sides of the sign-out.
  story.signedOut = laptop.run(laptop.client->signOutNow(laptopTunnel));
  story.laptopAfterSignOut = stored(laptop);
  story.accountAfterSignOut = sim.command({{"cmd", "account"}, {"account", story.account}});
  return story;
}

}  // namespace wren::test
