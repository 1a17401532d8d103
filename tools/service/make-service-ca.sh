#!/usr/bin/env bash
# Makes the service simulator's TLS material once: a root, an intermediate and a leaf for the local
# deployment's hosts (api.wren.test, wren.test and every name under it), all P-256, and two spare
# keys that stand for the service's backup pins. Everything goes to tools/service/data/tls/; the
# private keys never leave it. It then prints the local deployment unit's pin lines (standard
# base64 of SHA-256 over each key's DER SubjectPublicKeyInfo: leaf, intermediate, root, spare 1,
# spare 2) and its trust anchor (the root certificate).
#
#   tools/service/make-service-ca.sh
#
# Running it again makes new keys: src/platform/deploy/units/local.cpp must then take the printed
# pins and anchor.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)/data/tls
mkdir -p "$out"
cd "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Test keys, readable by whoever runs the tests (git keeps no other mode anyway).
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; chmod 644 "$1"; }

key root.key
key intermediate.key
key leaf.key
key spare-1.key
key spare-2.key

cat > "$work/root.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
x509_extensions = ext
[dn]
O = Wren Local Service
CN = Wren Local Service Root
[ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
openssl req -new -x509 -key root.key -config "$work/root.cnf" -days 7300 -sha256 -out root.pem

cat > "$work/intermediate.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
O = Wren Local Service
CN = Wren Local Service Intermediate
[ext]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
# issue NAME ISSUER DAYS: NAME.pem for NAME.key, signed by ISSUER.pem/ISSUER.key, from $work/NAME.cnf.
issue() {
  openssl req -new -key "$1.key" -config "$work/$1.cnf" -out "$work/$1.csr"
  openssl x509 -req -in "$work/$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -CAserial "$work/$2.srl" \
    -days "$3" -sha256 -extfile "$work/$1.cnf" -extensions ext -out "$1.pem" 2>/dev/null
}
issue intermediate root 5475

cat > "$work/leaf.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
O = Wren Local Service
CN = api.wren.test
[ext]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:api.wren.test, DNS:wren.test, DNS:*.wren.test
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
issue leaf intermediate 3650

# What the server sends: the leaf, then the intermediate.
cat leaf.pem intermediate.pem > chain.pem
openssl verify -CAfile root.pem -untrusted intermediate.pem leaf.pem >/dev/null

pin() { openssl pkey -in "$1" -pubout -outform DER 2>/dev/null | openssl dgst -sha256 -binary | base64; }
pins=()
for k in leaf intermediate root spare-1 spare-2; do pins+=("$(pin "$k.key")"); done
printf '%s\n' "${pins[@]}" > pins.txt

echo "    d.apiPins = {\"${pins[0]}\", \"${pins[1]}\","
echo "                 \"${pins[2]}\", \"${pins[3]}\","
echo "                 \"${pins[4]}\"};"
echo "    d.trustAnchorPems = {R\"("
cat root.pem
echo ")\"};"
