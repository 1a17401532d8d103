// One user's story against the service simulator, each request over a real pinned URL session: a
// device-code sign-in approved by a second signed-in device, registrations with and without a
// post-quantum answer, the device list, a replacement, the sign-out of the other devices and the
// sign-out; after each step the stored items are as they should be.

#include "core/api/TvPending.h"
#include "core/keys/ConnectKeys.h"
#include "core/keys/RequestProof.h"
#include "platform/deploy/Deployment.h"

#include "support/ServiceSimulator.h"
#include "support/core/LiveApiClient.h"

#include <gtest/gtest.h>

namespace wren {
namespace {

using Key = Keychain::Key;
using test::LiveApiClient;
using test::ServiceSimulator;

constexpr std::string_view kLaptopKey = "mV3P0lrGQJ5ZpXkY8bT2cE1wq9sHfU4dKxNaRjLoVyA=";
constexpr std::string_view kPhoneKey = "Zk9+b/3xQ1wq9sHfU4dKxNaRjLoVyAmV3P0lrGQJ5ZA=";
constexpr std::string_view kTvKey = "q1wZk9+b/3xQ9sHfU4dKxNaRjLoVyAmV3P0lrGQJ5ZA=";

ServiceSimulator::Options atDeploymentAddress() {
  ServiceSimulator::Options o;
  o.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  return o;
}

// The three session items: present (and for the account, holding the number) or all gone.
void expectSession(const LiveApiClient& device, const std::optional<std::string>& account) {
  auto access = device.keychain.string(Key::accessToken);
  auto refresh = device.keychain.string(Key::refreshToken);
  auto stored = device.keychain.string(Key::account);
  if (!account) {
    EXPECT_FALSE(access);
    EXPECT_FALSE(refresh);
    EXPECT_FALSE(stored);
    return;
  }
  EXPECT_TRUE(access && !access->empty());
  EXPECT_TRUE(refresh && !refresh->empty());
  EXPECT_NE(stored.value_or("").find("\"account_number\":\"" + *account + "\""), std::string::npos) << stored.value_or("");
}

// A second device signs in by device code, approved from `approver`; returns the account number.
std::string linkSignIn(LiveApiClient& device, LiveApiClient& approver, const std::string& label) {
  auto link = device.run(device.client->linkStart(label));
  try {
    device.run(device.client->linkPoll(link.deviceCode));
    ADD_FAILURE() << "approved before anyone approved";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code, "authorization_pending");
  }
  auto pending = approver.run(approver.client->tvLookup(link.userCode));
  EXPECT_EQ(pending.label, label);
  EXPECT_EQ(pending.platform, "linux");
  approver.run(approver.client->tvDecide(link.userCode, true));
  EXPECT_EQ(device.run(device.client->linkPoll(link.deviceCode)), "approved");
  return device.run(device.client->linkRedeem(link.deviceCode)).accountNumber;
}

TEST(ApiScriptedRun, SignInRegisterManageDevicesAndSignOut) {
  ServiceSimulator sim(atDeploymentAddress());

  // The phone is the account's first device, signed in by the simulator's bootstrap; its proof key is
  // the one the service will check.
  LiveApiClient phone;
  auto first = sim.command({{"cmd", "session"}, {"email", "user@wren.test"},
                            {"proofKey", RequestProof::publicKey(phone.keychain)}});
  const std::string account = first.at("account").get<std::string>();
  phone.keychain.set(std::optional<std::string>(first.at("access_token").get<std::string>()), Key::accessToken);
  phone.keychain.set(std::optional<std::string>(first.at("refresh_token").get<std::string>()), Key::refreshToken);
  sim.command({{"cmd", "account"}, {"account", account}, {"deviceLimit", 2}});

  // 1. The laptop signs in by device code; the phone approves.
  LiveApiClient laptop;
  EXPECT_EQ(linkSignIn(laptop, phone, "Work laptop"), account);
  expectSession(laptop, account);

  // 2. Registered on a server with a post-quantum answer: the preshared key is the service's own.
  laptop.keychain.set(std::optional<std::string>("1"), Key::connectKeysOffered);
  auto servers = laptop.run(laptop.client->fleet());
  ASSERT_FALSE(servers.empty());
  const std::string server = servers.front().id;
  auto profile = laptop.run(laptop.client->registerDevice(std::string(kLaptopKey), server, "Work laptop", "wifi"));
  EXPECT_FALSE(profile.pqPsk);
  EXPECT_EQ(profile.presharedKey, sim.command({{"cmd", "lastPsk"}}).at("psk").get<std::string>());
  auto lease = ConnectKeys::load(laptop.keychain);
  ASSERT_TRUE(lease);
  EXPECT_EQ(lease->renew, 1800);
  EXPECT_EQ(lease->lease, 3600);
  ASSERT_TRUE(profile.connectKeys);
  EXPECT_TRUE(profile.connectKeys->ticket);

  // 3. An answer without a post-quantum part keeps the plain preshared key.
  sim.script({"/v1/devices", 200,
              R"({"device_id":77,"address":"10.64.0.9/32","preshared_key":"cGxhaW4tcHJlc2hhcmVkLWtleS0zMi1ieXRlcyEhISE=",)"
              R"("server":{"id":")" + server + R"(","public_key":"U1JW","host":"203.0.113.9","ports":[51820]}})",
              "POST", 1});
  auto plain = laptop.run(laptop.client->registerDevice(std::string(kLaptopKey), server, "Work laptop", "wifi"));
  EXPECT_EQ(plain.presharedKey, "cGxhaW4tcHJlc2hhcmVkLWtleS0zMi1ieXRlcyEhISE=");
  EXPECT_EQ(ConnectKeys::load(laptop.keychain), lease) << "an answer without terms leaves the lease record";

  // 4. The phone registers too: the account is at its limit, and the list marks each device.
  phone.run(phone.client->registerDevice(std::string(kPhoneKey), server, "Phone", std::nullopt));
  auto slots = laptop.run(laptop.client->devices(std::string(kLaptopKey)));
  EXPECT_EQ(slots.limit, 2);
  EXPECT_EQ(slots.used, 2);
  EXPECT_TRUE(slots.atLimit);
  EXPECT_TRUE(slots.currentRegistered);
  ASSERT_EQ(slots.devices.size(), 2u);
  std::int64_t phoneSlot = 0;
  for (const auto& d : slots.devices) {
    EXPECT_EQ(d.current, d.label == "Work laptop") << d.label;
    if (d.label == "Phone") phoneSlot = d.id;
  }
  // Identifiers stay exact beyond 2^53 on the way in and out.
  EXPECT_GT(phoneSlot, std::int64_t{1} << 53);

  // 5. The laptop replaces the phone: the phone's session ends with it.
  laptop.run(laptop.client->replaceDevice(phoneSlot, std::string(kLaptopKey)));
  auto after = laptop.run(laptop.client->devices(std::string(kLaptopKey)));
  EXPECT_EQ(after.used, 1);
  EXPECT_EQ(after.devices.front().label, "Work laptop");
  try {
    phone.run(phone.client->devices(std::string(kPhoneKey)));
    ADD_FAILURE() << "the replaced device is still signed in";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code, "device_removed");
  }
  expectSession(phone, std::nullopt);

  // 6. A television signs in (approved by the laptop) and registers; the laptop signs out the others.
  LiveApiClient tv;
  EXPECT_EQ(linkSignIn(tv, laptop, "Living room"), account);
  tv.run(tv.client->registerDevice(std::string(kTvKey), server, "Living room", std::nullopt));
  laptop.run(laptop.client->signOutOtherDevices(std::string(kLaptopKey)));
  try {
    tv.run(tv.client->devices(std::string(kTvKey)));
    ADD_FAILURE() << "the other device is still signed in";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code, "signed_out_everywhere");
  }
  expectSession(tv, std::nullopt);
  expectSession(laptop, account);
  auto state = sim.command({{"cmd", "account"}, {"account", account}});
  ASSERT_EQ(state.at("devices").size(), 1u);
  EXPECT_EQ(state.at("devices")[0].at("publicKey"), std::string(kLaptopKey));

  // 7. Sign-out: the session is gone here and there, and the service forgot the device.
  EXPECT_TRUE(laptop.run(laptop.client->signOutNow(std::string(kLaptopKey))));
  expectSession(laptop, std::nullopt);
  state = sim.command({{"cmd", "account"}, {"account", account}});
  EXPECT_EQ(state.at("devices").size(), 0u);
  EXPECT_EQ(state.at("sessions"), 0);
}

}  // namespace
}  // namespace wren
