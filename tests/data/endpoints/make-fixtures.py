#!/usr/bin/python3
"""Writes the signed endpoint-list fixtures beside this script.

The envelopes are signed here, with python3-cryptography, so that the client's verifier is checked
against an implementation that is not its own. The signer keys come from fixed seeds (test keys,
nothing else trusts them) and Ed25519 signatures are deterministic, so a re-run writes the same bytes.

    /usr/bin/python3 tests/data/endpoints/make-fixtures.py
"""

import base64
import hashlib
import json
import os

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

HERE = os.path.dirname(os.path.abspath(__file__))
FORMAT = b"wren-endpoints-1"
ISSUED = 1767225600  # 2026-01-01T00:00:00Z
EXPIRES = ISSUED + 7 * 86400
MAX_BYTES = 16384


def key(name):
    return Ed25519PrivateKey.from_private_bytes(hashlib.sha256(b"wren test endpoint signer " + name.encode()).digest())


SIGNERS = {"k1": key("k1"), "k2": key("k2")}
STRANGER = key("stranger")


def b64(data):
    return base64.b64encode(data).decode()


def public(k):
    return b64(k.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw))


def compact(obj):
    return json.dumps(obj, separators=(",", ":"))


def payload(**changes):
    p = {
        "api_bases": ["https://api2.wren.test"],
        "relays": ["203.0.113.7:2095"],
        "version": 7,
        "issued_at": ISSUED,
        "expires_at": EXPIRES,
    }
    for name, value in changes.items():
        if value is None:
            p.pop(name, None)
        else:
            p[name] = value
    return compact(p).encode()


def envelope(body, kid="k1", signer=None, signed=None, fmt="wren-endpoints-1", sig=None, **extra):
    signer = signer or SIGNERS.get(kid, SIGNERS["k1"])
    message = FORMAT + b"\n" + body if signed is None else signed
    env = {"format": fmt, "kid": kid, "payload": b64(body), "sig": sig if sig is not None else b64(signer.sign(message))}
    env.update(extra)
    return compact(env)


def padded(body, size):
    """A valid envelope grown to exactly `size` bytes by an ignored member."""
    bare = envelope(body, pad="")
    return envelope(body, pad="x" * (size - len(bare.encode())))


FULL = payload(
    api_bases=["https://api2.wren.test", "https://api2.wren.test/", "https://api3.wren.test:8443/"],
    relays=["203.0.113.7:2095", "198.51.100.20:443", "203.0.113.7:2095"],
    version=7,
    edges=[
        "one.apps-a.test",
        "TWO.APPS-B.TEST",
        "apps-a.test",
        "bad_host.apps-a.test",
        "one.apps-a.test",
        "edge.elsewhere.test",
        "three.containers-c.test",
        "four.workers-d.test",
        "five.apps-a.test",
    ],
    nostr_sign=["  Board1.Relays.TEST\t", "board1.relays.test", "192.0.2.1", "relay.local", "notes.wren.test",
                "x.internal"] + ["board%d.relays.test" % i for i in range(2, 18)],
    nostr_inbox=["inbox1.relays.test", "INBOX2.relays.test "],
)

FIXTURES = {
    # Accepted.
    "valid.json": envelope(FULL),
    "valid-k2.json": envelope(payload(), kid="k2"),
    "size-16384.json": padded(payload(), MAX_BYTES),
    "bases-nine-with-trailing-slash-twin.json": envelope(payload(
        api_bases=["https://a%d.wren.test" % i for i in range(1, 9)] + ["https://a1.wren.test/"])),
    "port-65535.json": envelope(payload(api_bases=["https://api2.wren.test:65535"])),
    "whole-float-version.json": envelope(payload(version=7.0)),
    # Refused, one rule each.
    "size-16385.json": padded(payload(), MAX_BYTES + 1),
    "malformed-not-object.json": compact([envelope(payload())]),
    "malformed-kid-number.json": envelope(payload(), kid=1, signer=SIGNERS["k1"]),
    "malformed-no-sig.json": compact({"format": "wren-endpoints-1", "kid": "k1", "payload": b64(payload())}),
    "malformed-payload-base64.json": envelope(payload(), payload="eyJ!"),
    "unknown-format.json": envelope(payload(), fmt="wren-endpoints-2"),
    "unknown-format-missing.json": compact({"kid": "k1", "payload": b64(payload()), "sig": b64(bytes(64))}),
    "unknown-kid.json": envelope(payload(), kid="k3", signer=SIGNERS["k1"]),
    "bad-signature-no-format-line.json": envelope(payload(), signed=payload()),
    "bad-signature-other-key.json": envelope(payload(), signer=STRANGER),
    "bad-signature-short.json": envelope(payload(), sig=b64(SIGNERS["k1"].sign(FORMAT + b"\n" + payload())[:63])),
    "malformed-payload-not-json.json": envelope(b'{"api_bases":['),
    "malformed-payload-missing-relays.json": envelope(payload(relays=None)),
    "malformed-payload-relays-not-list.json": envelope(payload(relays="203.0.113.7:2095")),
    "malformed-payload-fraction-version.json": envelope(payload(version=7.5)),
    "malformed-payload-version-beyond-64-bits.json": envelope(payload(version=2**63)),
    "malformed-payload-negative-version.json": envelope(payload(version=-1)),
    "malformed-payload-negative-issued.json": envelope(payload(issued_at=-1)),
    "malformed-payload-issued-equals-expires.json": envelope(payload(expires_at=ISSUED)),
    "malformed-payload-edge-not-text.json": envelope(payload(edges=["one.apps-a.test", 5])),
    "expired.json": envelope(payload(issued_at=ISSUED - 30 * 86400, expires_at=ISSUED)),
    "dated-in-the-future.json": envelope(payload(issued_at=ISSUED + 86400 * 3, expires_at=ISSUED + 86400 * 30)),
    "older-version.json": envelope(payload(version=4)),
    "too-many-bases.json": envelope(payload(api_bases=["https://a%d.wren.test" % i for i in range(1, 10)])),
    "too-many-relays.json": envelope(payload(relays=["203.0.113.%d:2095" % i for i in range(1, 18)])),
    "base-not-https.json": envelope(payload(api_bases=["http://api2.wren.test"])),
    "base-has-path.json": envelope(payload(api_bases=["https://api2.wren.test/v1"])),
    "base-has-user.json": envelope(payload(api_bases=["https://user@api2.wren.test"])),
    "bad-port-0.json": envelope(payload(api_bases=["https://api2.wren.test:0"])),
    "bad-port-65536.json": envelope(payload(api_bases=["https://api2.wren.test:65536"])),
    "bad-port-empty.json": envelope(payload(api_bases=["https://api2.wren.test:"])),
    "bad-port-signed.json": envelope(payload(api_bases=["https://api2.wren.test:+443"])),
    "base-host-upper-case.json": envelope(payload(api_bases=["https://API2.wren.test"])),
    "base-host-service-domain.json": envelope(payload(api_bases=["https://wren.test"])),
    "base-host-foreign.json": envelope(payload(api_bases=["https://api.wren.test.example"])),
    "relay-leading-zero.json": envelope(payload(relays=["203.0.113.07:2095"])),
    "relay-port-0.json": envelope(payload(relays=["203.0.113.7:0"])),
    "relay-host-name.json": envelope(payload(relays=["relay.wren.test:2095"])),
}


def main():
    for name, text in FIXTURES.items():
        with open(os.path.join(HERE, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
    with open(os.path.join(HERE, "keys.json"), "w", encoding="utf-8") as f:
        f.write(compact({name: public(k) for name, k in SIGNERS.items()}) + "\n")


if __name__ == "__main__":
    main()
