#!/usr/bin/env bash
# A throw-away certificate authority for the demo's catalog service, and a
# certificate it signs for 127.0.0.1. The apps trust this authority only because
# the demo hands it to them (VELQUOR_CATALOG_CA_FILE): nothing is trusted silently.
# Usage: demo/make_ca.sh FOLDER
set -euo pipefail
dir="$1"
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velquor demo CA" \
  -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout catalog.key -out catalog.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > ext.cnf
openssl x509 -req -in catalog.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile ext.cnf -out catalog.pem 2>/dev/null
rm -f catalog.csr ext.cnf ca.srl ca.key
