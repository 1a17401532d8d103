#!/usr/bin/python3
"""An independent wake server for the tests: opens each wake packet with the server's X25519 key,
checks the day marker, the magic and the request-proof signature over the chip message, records the
verdict, and answers as its address's mode says.

  wake_server.py WAKE_LABEL DAY_LABEL SERVER_KEY_HEX PORT_FILE RESULTS_FILE ADDR=MODE...

Modes: awake (status 0), busy (status 1), garbage (random bytes), silent (no answer), late (status 0
after 450 ms), forged (a reply with a bad tag first, then status 0). The port, the same on every
address, is written to PORT_FILE once every address is bound."""

import datetime
import hashlib
import hmac
import os
import socket
import struct
import sys
import threading
import time

from cryptography.exceptions import InvalidSignature, InvalidTag
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

wake_label, day_label, key_hex, port_file, results_file = sys.argv[1:6]
modes = dict(arg.split("=", 1) for arg in sys.argv[6:])
server_key = X25519PrivateKey.from_private_bytes(bytes.fromhex(key_hex))
server_pub = server_key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
results_lock = threading.Lock()


def record(line):
    with results_lock, open(results_file, "a") as f:
        f.write(line + "\n")


def marker(day):
    mac = hmac.new(server_pub, (day_label + day.strftime("%Y-%m-%d")).encode(), hashlib.sha256).digest()
    return struct.unpack(">I", mac[:4])[0]


def open_packet(packet):
    """The status-reply key and the header, or raises ValueError naming what is wrong."""
    if len(packet) < 12 + 32 + 16 or packet[0] != 0x80 or packet[1] != 0x60:
        raise ValueError("header")
    header, eph = packet[:12], packet[12:44]
    today = datetime.datetime.now(datetime.timezone.utc).date()
    days = [today + datetime.timedelta(days=d) for d in (-1, 0, 1)]
    if struct.unpack(">I", header[8:12])[0] not in [marker(d) for d in days]:
        raise ValueError("marker")
    shared = server_key.exchange(X25519PublicKey.from_public_bytes(eph))
    key = HKDF(hashes.SHA256(), 32, eph + server_pub, wake_label.encode()).derive(shared)
    try:
        plain = ChaCha20Poly1305(key).decrypt(bytes(12), packet[44:], header)
    except InvalidTag:
        raise ValueError("seal")
    if plain[:3] != b"WW1":
        raise ValueError("magic")
    at = 3
    (t_len,) = struct.unpack("<H", plain[at:at + 2]); at += 2
    ticket = plain[at:at + t_len]; at += t_len
    (c_len,) = struct.unpack("<H", plain[at:at + 2]); at += 2
    der = plain[at:at + c_len]; at += c_len
    (unix,) = struct.unpack("<I", plain[at:at + 4]); at += 4
    nonce = plain[at:at + 16]; at += 16
    s_len = plain[at]; at += 1
    sig = plain[at:at + s_len]
    if at + s_len != len(plain):
        raise ValueError("length")
    n = ticket[17]
    node, wg_pub = ticket[18:18 + n].decode("ascii"), ticket[18 + n:50 + n]
    import base64
    chip = "\n".join([wake_label, node, base64.b64encode(wg_pub).decode(), str(unix), nonce.hex(),
                      hashlib.sha256(ticket).hexdigest()]).encode()
    try:
        serialization.load_der_public_key(der).verify(sig, chip, ec.ECDSA(hashes.SHA256()))
    except InvalidSignature:
        raise ValueError("signature")
    return key, header


def reply(key, header, status, tag_ok=True):
    out_header = bytes([0x80, 0x60]) + header[2:4] + os.urandom(4) + struct.pack(
        ">I", (struct.unpack(">I", header[8:12])[0] + 1) & 0xFFFFFFFF)
    sealed = ChaCha20Poly1305(key).encrypt(bytes(11) + b"\x01", bytes([status]), out_header)
    if not tag_ok:
        sealed = sealed[:-1] + bytes([sealed[-1] ^ 1])
    return out_header + sealed


def serve(sock, address, mode):
    while True:
        packet, peer = sock.recvfrom(4096)
        try:
            key, header = open_packet(packet)
        except ValueError as e:
            record(f"{address} bad {e}")
            continue
        record(f"{address} ok")
        if mode == "awake":
            sock.sendto(reply(key, header, 0), peer)
        elif mode == "busy":
            sock.sendto(reply(key, header, 1), peer)
        elif mode == "garbage":
            sock.sendto(os.urandom(40), peer)
        elif mode == "late":
            time.sleep(0.45)
            sock.sendto(reply(key, header, 0), peer)
        elif mode == "forged":
            sock.sendto(reply(key, header, 0, tag_ok=False), peer)
            time.sleep(0.02)
            sock.sendto(reply(key, header, 0), peer)


def bind_all():
    for _ in range(50):
        socks = []
        try:
            first = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            socks.append(first)
            first.bind((list(modes)[0], 0))
            port = first.getsockname()[1]
            for address in list(modes)[1:]:
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                socks.append(s)
                s.bind((address, port))
            return port, socks
        except OSError:
            for s in socks:
                s.close()
    raise SystemExit("cannot bind every address on one port")


port, socks = bind_all()
for address, sock in zip(modes, socks):
    threading.Thread(target=serve, args=(sock, address, modes[address]), daemon=True).start()
with open(port_file + ".tmp", "w") as f:
    f.write(str(port))
os.rename(port_file + ".tmp", port_file)
# The test ends the server; this bound keeps a forgotten one from living on.
time.sleep(60)
