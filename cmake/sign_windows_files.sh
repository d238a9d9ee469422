#!/usr/bin/env bash
# Signs every Windows program and library (every PE file) under FOLDER with Authenticode,
# SHA-256, with the certificate and key of a PKCS#12 file, and verifies each signature at
# once. The PKCS#12 file's password is read from PASSWORD_FILE (./run package writes it
# into a folder only its user may enter) and reaches openssl and osslsigncode on their
# standard input, never on a command line (which every user of the machine can read in
# /proc) and never in an environment variable, which every program started on the way
# would inherit. With TIMESTAMP_URL, each signature gets an RFC 3161 timestamp from that
# server, so that it stays valid after the certificate has expired.
#
# A signature counts as verified when its digest matches the signed file, it was made with
# this PKCS#12 file's certificate, and that certificate's chain ends in a certificate the
# PKCS#12 file or the system's CA list holds (a certificate whose issuer is in neither
# needs its chain added to the PKCS#12 file); a timestamp asked for must verify the same
# way, its authority's chain ending in the PKCS#12 file or the system's CA list.
# Certificate revocation lists are not fetched. Any failure leaves a non-zero status: the
# caller makes no package then.
#   sign_windows_files.sh FOLDER PKCS12_FILE PASSWORD_FILE [TIMESTAMP_URL]
set -euo pipefail
folder=$1 pfx=$2 password_file=$3 timestamp_url=${4:-}
[ -f "$pfx" ] || { echo "sign: no PKCS#12 file $pfx" >&2; exit 1; }
[ -f "$password_file" ] ||
  { echo "sign: no file $password_file with the password of $pfx" >&2; exit 1; }
for tool in osslsigncode openssl; do
  command -v "$tool" >/dev/null ||
    { echo "sign: no $tool (Debian package: $tool)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-sign.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The password on standard input, as the file holds it.
password() { cat -- "$password_file"; }

# The certificates of the PKCS#12 file as PEM; OpenSSL 3 reads the older encryptions
# (RC2, 3DES) that Windows exports by default only with -legacy.
certificates() {
  password | openssl pkcs12 -in "$pfx" -passin stdin -nokeys "$@" 2>/dev/null ||
    password | openssl pkcs12 -legacy -in "$pfx" -passin stdin -nokeys "$@" 2>/dev/null
}
certificates -clcerts >"$work/signer.pem" && [ -s "$work/signer.pem" ] ||
  { echo "sign: cannot read $pfx with that password" >&2; exit 1; }
certificates >"$work/trusted.pem"
system_cas=/etc/ssl/certs/ca-certificates.crt
[ -r "$system_cas" ] && cat "$system_cas" >>"$work/trusted.pem"
fingerprint=$(openssl x509 -in "$work/signer.pem" -noout -fingerprint -sha256 |
              sed 's/.*=//; s/://g')

# A PE file: "MZ", and at the offset stored at byte 60 the signature "PE\0\0".
is_pe() {
  [ "$(head -c 2 "$1")" = MZ ] || return 1
  local offset
  offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  [ -n "$offset" ] && [ "$(od -An -c -j"$offset" -N4 "$1" | tr -d ' ')" = 'PE\0\0' ]
}

stamp=() check_stamp=()
if [ -n "$timestamp_url" ]; then
  stamp=(-ts "$timestamp_url")
  check_stamp=(-TSA-CAfile "$work/trusted.pem")
fi

signed=0
while IFS= read -r -d '' file; do
  is_pe "$file" || continue
  rm -f "$work/signed"
  if ! password | osslsigncode sign -pkcs12 "$pfx" -readpass - -h sha256 -n Tavelin \
         "${stamp[@]}" -in "$file" -out "$work/signed" >"$work/log" 2>&1; then
    cat "$work/log" >&2; echo "sign: cannot sign $file" >&2; exit 1
  fi
  if ! osslsigncode verify -in "$work/signed" -CAfile "$work/trusted.pem" -ignore-cdp \
         "${check_stamp[@]}" -require-leaf-hash "sha256:$fingerprint" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    echo "sign: the signature of $file does not verify (a certificate whose issuer is not" \
         "among the system's CAs needs its chain in the PKCS#12 file: openssl pkcs12 -export" \
         "... -certfile CHAIN.pem)" >&2
    exit 1
  fi
  # osslsigncode's exit status says nothing of the timestamp: its line does.
  if [ -n "$timestamp_url" ] &&
     ! grep -qx 'Timestamp Server Signature verification: ok' "$work/log"; then
    cat "$work/log" >&2
    echo "sign: the timestamp of $file from $timestamp_url does not verify (a timestamp" \
         "authority whose issuer is not among the system's CAs needs its chain in the PKCS#12" \
         "file: openssl pkcs12 -export ... -certfile CHAIN.pem)" >&2
    exit 1
  fi
  # Copied over the file, which keeps its mode.
  cp "$work/signed" "$file"
  echo "sign: signed${timestamp_url:+, timestamped} and verified ${file#"$folder"/}"
  signed=$((signed + 1))
done < <(find "$folder" -type f -print0 | sort -z)
[ "$signed" -gt 0 ] || { echo "sign: no Windows program or library under $folder" >&2; exit 1; }
echo "sign: files signed: $signed, by $(openssl x509 -in "$work/signer.pem" -noout -subject)${timestamp_url:+, timestamped by $timestamp_url}"
