#!/usr/bin/env bash
# Installs what the Windows build needs on a Debian machine: the MinGW-w64
# cross compilers (the -posix variants, which have std::thread), wine64 to run
# the 64-bit programs, and the tools that unpack Debian source packages. Adds
# a deb-src entry for the machine's own release when there is none, because
# scripts/windows/deps.sh builds every third-party library from Debian's
# sources. Only wine64: 32-bit Windows programs are built, never run here, and
# wine32 would pull in a whole second architecture. Safe to run again.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 dpkg-dev patch make perl cmake ninja-build pkg-config
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# apt's download sandbox (user _apt) writes its temporary files under
# $TMPDIR; where /tmp is not world-writable it gets a folder of its own.
apt_get() {
  if [ -w /tmp ] && [ "$(stat -c %a /tmp)" = 1777 ]; then
    $SUDO apt-get "$@"
  else
    local tmp status=0
    tmp=$(mktemp -d /var/tmp/lornfell-apt.XXXXXX)
    chmod 1777 "$tmp"
    $SUDO env TMPDIR="$tmp" apt-get "$@" || status=$?
    rm -rf "$tmp"
    return $status
  fi
}

# deb-src lines for the release this machine runs, so `apt-get source` takes
# the same versions as the -dev packages the Linux build links against.
have_deb_src() {
  grep -rqsE '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/
}
updated=0
if ! have_deb_src; then
  . /etc/os-release
  codename="${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}"
  echo "setup: adding deb-src entries for ${ID} ${codename}"
  $SUDO tee /etc/apt/sources.list.d/lornfell-deb-src.sources >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${codename} ${codename}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: ${codename}-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt_get update -qq
  updated=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$updated" -eq 0 ]; then apt_get update -qq; fi
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
