#pragma once
// The deployment unit: every value that belongs to the service's deployment (hosts, domain, the
// identifier prefix, pins, signer and inbox keys, labels shared with the service, mirrors, relays,
// edges, fronts), in one record. One unit is compiled in, chosen at configure time with the CMake
// cache entry WREN_DEPLOYMENT (source: src/platform/deploy/units/<name>.cpp). The `local` unit names
// hosts under the reserved ".test" domain and maps them to loopback addresses through its resolve
// table, so the whole client runs against the service simulator in tools/ on one machine.
//
// Code reads values from Deployment::compiled(); tests that run their own peers build a Deployment
// of their own (a copy with other addresses) and hand it to what they test.

#include "platform/deploy/ResolveTable.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace wren {

struct Deployment {
  /// The unit's name, as given to WREN_DEPLOYMENT.
  std::string name;

  // --- Names of this build
  /// Reverse-DNS prefix of every identifier the system makes: keychain service, settings directory,
  /// app-group suite ("group." + prefix), provider identifier (prefix + ".tunnel"), ...
  std::string identifierPrefix;

  // --- The API
  std::string apiHost;
  /// The registrable domain under which the API host lives; pins cover it and its subdomains.
  std::string serviceDomain;
  /// The built-in API base URL (an HTTPS URL of the API host), used when the app-info file names none.
  std::string apiBaseUrl;
  /// Standard base64 of SHA-256 over the DER SubjectPublicKeyInfo of the service's chain: five pins.
  std::vector<std::string> apiPins;
  /// ISO 8601 instant from which the pins are no longer enforced.
  std::string apiPinsExpire;

  // --- Relay and edge roads
  /// Relay seed hosts without a port (each is tried on every relay port); an IPv6 address may be
  /// written with or without brackets. May be empty.
  std::vector<std::string> relaySeeds;
  /// The built-in edge host list (one host under one of the suffixes).
  std::vector<std::string> edgeHosts;
  /// Domain suffixes of the cloud platforms that host edges (four), each with its leading dot.
  std::vector<std::string> edgeSuffixes;

  // --- Signed endpoint lists
  /// Key id ("k1", "k2") to the signer's Ed25519 public key, standard base64.
  std::map<std::string, std::string> endpointSignerKeys;
  /// The fifteen built-in sources in order: five HTTPS list files, one "doh:" query, the
  /// configuration host's list file, eight "nostr:" boards.
  std::vector<std::string> endpointMirrors;

  // --- Nostr mirror and inbox
  /// The service's note-signing key: 64 lower-case hex digits (x-only secp256k1).
  std::string nostrAuthor;
  /// The inbox's built-in relay hosts (eleven).
  std::vector<std::string> inboxRelays;
  /// The 19-byte label whose SHA-256 is the inbox's public seed key.
  std::string inboxSeedLabel;
  /// The 6-byte prefix of the dated text behind the day's inbox tag.
  std::string inboxTagLabel;
  /// Associated data of sealed requests and of answers: 16 bytes each, different.
  std::string inboxRequestAad;
  std::string inboxAnswerAad;
  /// HKDF salts of request keys (12 bytes) and answer keys (16 bytes), and the 4-byte info labels
  /// that begin their context texts (different for requests and answers).
  std::string inboxRequestSalt;
  std::string inboxAnswerSalt;
  std::string inboxRequestInfo;
  std::string inboxAnswerInfo;
  /// The one byte between the answer label and the reply tag in the message an answer's two
  /// signatures cover.
  std::string inboxSignatureSeparator;
  /// The service's inbox keys, standard base64: X25519 (32 bytes), ML-KEM-768 (1184), Ed25519 (32),
  /// ML-DSA-65 (1952).
  std::string inboxAgreementKey;
  std::string inboxEncapsulationKey;
  std::string inboxEd25519Key;
  std::string inboxMlDsaKey;

  // --- Wake packets
  /// 12 bytes: HKDF info of the packet key and first line of the chip message.
  std::string wakeLabel;
  /// 14 bytes: prefix of the dated text behind the day marker.
  std::string wakeDayLabel;

  // --- Post-quantum preshared key
  /// 16 bytes: the first part of the HKDF info that unwraps a preshared key delivered under ML-KEM.
  std::string pqPskLabel;

  // --- Links opened in the browser
  struct Front {
    std::string host;
    std::string front;
  };
  /// The three service web hosts and their fronts; the first is the account site, which is probed at
  /// "/static/app.js" rather than at its root.
  std::vector<Front> linkFronts;

  // --- Updates of the direct edition
  /// Host and organisation of the code-hosting site that serves release archives.
  std::string codeHost;
  std::string codeOrganisation;
  /// The direct edition's own download host.
  std::string downloadHost;
  /// Ed25519 public key (standard base64) that signs update manifests.
  std::string updateSigningKey;
  /// The accepted forms of release-archive links (whole-link matches; tag 1..40 and file 1..120
  /// characters of ASCII letters, digits, ".", "_", "-"):
  ///   https://<codeHost>/<codeOrganisation><releaseCodePath><tag>/<file><releaseSuffix>
  ///   https://<downloadHost><releaseDownloadPath><file><releaseSuffix>
  std::string releaseCodePath;
  std::string releaseDownloadPath;
  std::string releaseSuffix;
  /// The signer a release record must name (its "team_id") for the updater to take it.
  std::string releaseSigner;

  // --- The VPN service
  /// The systemd unit that runs the VPN service, installed and started through the service manager
  /// (polkit deciding). Empty where the VPN-service simulator stands in for the service and its
  /// manager and answers the install requests on its own socket (the local deployment).
  std::string serviceUnit;

  // --- Breached-password check
  /// Base URL of the k-anonymity range service; "/range/" and five hex digits are appended.
  std::string pwnedRangeBaseUrl;

  // --- Reaching the deployment's hosts
  /// Host names answered from this table before any DNS lookup.
  ResolveTable resolve;
  /// Trust anchors added to the system's trust for the deployment's connections (never in place of
  /// verification): PEM files, and PEM texts.
  std::vector<std::filesystem::path> trustAnchorFiles;
  std::vector<std::string> trustAnchorPems;

  /// The unit selected when the build was configured. Made once, on first use; read-only after.
  static const Deployment& compiled();

  /// "group." followed by the identifier prefix: the app group's defaults suite.
  std::string appGroup() const { return "group." + identifierPrefix; }
  /// The packet-tunnel provider's default identifier: the prefix followed by ".tunnel".
  std::string tunnelIdentifier() const { return identifierPrefix + ".tunnel"; }
};

}  // namespace wren
