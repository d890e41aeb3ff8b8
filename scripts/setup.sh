#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again; quiet when all is present.
# qt6-charts-dev's CMake files need Qt6OpenGL's, which Debian ships apart in libqt6opengl6-dev.
# libpq-dev: the service can keep its data in PostgreSQL; postgresql: its tests start a
# throw-away cluster (initdb, pg_ctl) of their own.
# libfontconfig-dev: the client reads the font configuration on a worker as it starts.
# libssl-dev: the client derives hhmd.dat's key with OpenSSL's PBKDF2 ahead of opening it.
# libsecret-1-dev: hhmd.dat's key is kept in the desktop's keyring (Secret Service);
# gnome-keyring, dbus and libsecret-tools: the tests start a keyring of their own on a
# private bus and read it with secret-tool.
# libsqlite3-dev: the service's store, and the search bench's peer (FTS5's trigram
# tokenizer, which the client's SQLCipher build lacks).
# faketime: the tests that deal with dates run again at chosen hours (test_any_hour.sh).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git dpkg-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libsqlcipher-dev sqlcipher libssl-dev
  libfontconfig-dev libcurl4-openssl-dev libgumbo-dev libturbojpeg0-dev libcpp-httplib-dev
  libpq-dev postgresql libsqlite3-dev
  libxml2-dev zlib1g-dev libvips-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-apps imagemagick xauth
  fonts-arphic-uming fonts-arphic-ukai fonts-dejavu-core
  xdg-utils qt6-translations-l10n
  dbus faketime libsecret-1-dev gnome-keyring libsecret-tools
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q >/dev/null
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
