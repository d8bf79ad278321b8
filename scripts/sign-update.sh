#!/usr/bin/env bash
# Makes the key and the signed update manifest a studio publishes next to its
# package, with the openssl command line (OpenSSL 3).
#
#   sign-update.sh keygen KEY.pem
#       a new Ed25519 private key (mode 0600; an existing file is kept), and
#       prints its public key as 64 hexadecimal digits, the value of
#       -DLORNFELL_UPDATE_KEY
#   sign-update.sh pubkey KEY.pem
#       prints the public key of KEY.pem again
#   sign-update.sh manifest KEY.pem VERSION PACKAGE.zip URL_PATH DAYS OUT.txt
#       writes OUT.txt, the manifest of PACKAGE.zip (its size and SHA-256) as
#       version VERSION at URL_PATH on the package host, expiring DAYS days
#       from now, and OUT.txt.sig, its signature under KEY.pem
set -euo pipefail

usage() {
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
fail() {
  echo "sign-update.sh: $*" >&2
  exit 1
}

# The raw 32-byte public key is the end of its DER form.
public_key() {
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n'
  echo
}

# A moment in seconds since the epoch as YYYY-MM-DDTHH:MM:SSZ (GNU or BSD date).
utc_text() {
  date -u -d "@$1" +%Y-%m-%dT%H:%M:%SZ 2>/dev/null || date -u -r "$1" +%Y-%m-%dT%H:%M:%SZ
}

[ $# -ge 1 ] || usage
case "$1" in
  keygen)
    [ $# -eq 2 ] || usage
    [ ! -e "$2" ] || fail "\"$2\" exists; not replacing a key"
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    chmod 600 "$2"
    public_key "$2"
    ;;
  pubkey)
    [ $# -eq 2 ] || usage
    public_key "$2"
    ;;
  manifest)
    [ $# -eq 7 ] || usage
    key=$2 version=$3 package=$4 url_path=$5 days=$6 out=$7
    [[ "$version" =~ ^[1-9][0-9]*$ ]] || fail "version \"$version\" is not a whole number from 1"
    [[ "$days" =~ ^[1-9][0-9]{0,4}$ ]] || fail "days \"$days\" is not a whole number from 1 to 99999"
    [[ "$url_path" =~ ^/[A-Za-z0-9._~/-]*[^/]$ && "$url_path" != *..* && "$url_path" != *//* &&
       ${#url_path} -le 512 ]] ||
      fail "URL path \"$url_path\" must start with '/', hold only A-Z a-z 0-9 . _ ~ / -, no \"..\" or \"//\", not end in '/', at most 512 bytes"
    [ -f "$package" ] || fail "\"$package\" is not a file"
    size=$(wc -c <"$package" | tr -d ' ')
    [ "$size" -gt 0 ] || fail "\"$package\" is empty"
    sha256=$(openssl dgst -sha256 -r "$package" | cut -d' ' -f1)
    expires=$(utc_text $(( $(date -u +%s) + days * 86400 )))
    printf 'lornfell-update 1\nversion %s\npackage %s\nsize %s\nsha256 %s\nexpires %s\n' \
      "$version" "$url_path" "$size" "$sha256" "$expires" >"$out"
    openssl pkeyutl -sign -rawin -inkey "$key" -in "$out" -out "$out.sig"
    # Checked once against the key's own public half, so a broken openssl or
    # key never reaches the package host.
    pub=$(mktemp)
    trap 'rm -f "$pub"' EXIT
    openssl pkey -in "$key" -pubout -out "$pub"
    openssl pkeyutl -verify -pubin -inkey "$pub" -rawin -in "$out" -sigfile "$out.sig" >/dev/null ||
      fail "the signature of \"$out\" does not verify"
    echo "wrote \"$out\" (version $version, expires $expires) and \"$out.sig\""
    ;;
  *)
    usage
    ;;
esac
