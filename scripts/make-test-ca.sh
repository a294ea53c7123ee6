#!/usr/bin/env bash
# Makes a throw-away CA and a server certificate for 127.0.0.1 and localhost,
# used only by the test build and the tests' local HTTPS servers.
set -euo pipefail
out=${1:?usage: make-test-ca.sh DIR}
mkdir -p "$out"
cd "$out"
[[ -f ca.pem && -f server.pem && -f server.key ]] && exit 0
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=mivo test CA" \
  -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
  -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl
