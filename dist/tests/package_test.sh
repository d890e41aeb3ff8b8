#!/usr/bin/env bash
# Builds the Debian package and unpacks it into a scratch root with dpkg -x, then checks
# that the desktop entry's Exec and Icon, the launcher's paths and the watcher's unit name
# files that are there, that the launcher starts the client from a per-user folder filled from the
# template, that the installed programs run, and that the dependencies name packages.
# Usage: package_test.sh CPACK CPackConfig.cmake
set -euo pipefail
cpack="$1"
config="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing: install dpkg-dev"

if ! "$cpack" -G DEB --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb="${debs[0]}"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

[ "$(dpkg-deb -f "$deb" Package)" = hhbj ] || fail "package name is not hhbj"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libsqlcipher libcurl libgumbo libturbojpeg libpq5 \
              fonts-arphic-uming fonts-arphic-ukai; do
  grep -Eq "(^|, )$needed" <<<"$depends" || fail "Depends lacks $needed"
done
# Every dependency names a real package: the build machine has each one installed.
IFS=',' read -ra items <<<"$depends"
for item in "${items[@]}"; do
  name="$(sed -E 's/^ +//; s/[ (|:].*//' <<<"$item")"
  dpkg-query -W -f='${Status}\n' "$name" 2>/dev/null | grep -q "install ok installed" \
    || fail "dependency '$name' is no installed package"
done

# Nothing outside /usr.
if dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' | grep -q .; then
  dpkg-deb -c "$deb" >&2
  fail "files outside /usr"
fi

root="$work/root"
dpkg -x "$deb" "$root"
inside() { case "$1" in "$root"/*) return 0 ;; *) return 1 ;; esac; }

desktop="$root/usr/share/applications/hhbj.desktop"
[ -f "$desktop" ] || fail "no desktop entry at /usr/share/applications/hhbj.desktop"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
program="${exec_line%% *}"
case "$program" in
  /*) launcher="$root$program" ;;
  *) launcher="$root/usr/bin/$program" ;;   # a bare name is looked up on PATH
esac
[ -f "$launcher" ] && [ -x "$launcher" ] || fail "Exec=$exec_line: no program at ${launcher#"$root"}"

icon="$(sed -n 's/^Icon=//p' "$desktop")"
case "$icon" in
  /*) icon_file="$root$icon" ;;
  *) icon_file="$(find "$root/usr/share/icons/hicolor" "$root/usr/share/pixmaps" \
                    \( -name "$icon.svg" -o -name "$icon.png" \) -print 2>/dev/null | head -n 1 || true)" ;;
esac
[ -n "$icon_file" ] && [ -s "$icon_file" ] || fail "Icon=$icon: no icon file in the theme"

# The launcher names the client and the database template relative to itself.
launcher_dir="$(dirname "$launcher")"
client_rel="$(sed -n 's/^exec "\$here\/\([^"]*\)".*/\1/p' "$launcher")"
template_rel="$(sed -n 's/^ *cp "\$here\/\([^"]*\)".*/\1/p' "$launcher")"
[ -n "$client_rel" ] && [ -n "$template_rel" ] || fail "cannot read the launcher's paths"
client="$(realpath -m "$launcher_dir/$client_rel")"
template="$(realpath -m "$launcher_dir/$template_rel")"
inside "$client" && [ -f "$client" ] && [ -x "$client" ] || fail "launcher's client ${client#"$root"} missing"
inside "$template" && [ -s "$template" ] || fail "launcher's template ${template#"$root"} missing"
[ -f "$(dirname "$client")/hhbj.sui" ] || fail "the skin hhbj.sui is not beside the client"
echo "launcher: ${launcher#"$root"} -> ${client#"$root"}, ${template#"$root"}"

# Every installed program finds its libraries, and the two without a window run.
for program_file in "$client" "$root/usr/bin/hhbj-service" "$root/usr/bin/hhbj-mkdb" "$root/usr/bin/hhbj-watch"; do
  [ -x "$program_file" ] || fail "${program_file#"$root"} missing"
  if ldd "$program_file" | grep -q "not found"; then
    ldd "$program_file" >&2
    fail "${program_file#"$root"} lacks libraries"
  fi
done
"$root/usr/bin/hhbj-service" --help >/dev/null || fail "hhbj-service --help failed"
"$root/usr/bin/hhbj-mkdb" "$work/new.dat" >/dev/null || fail "hhbj-mkdb failed"
[ -s "$work/new.dat" ] || fail "hhbj-mkdb made no database"
"$root/usr/bin/hhbj-watch" --help >/dev/null || fail "hhbj-watch --help failed"

# The watcher's user units, where systemd looks for them, naming a program that is there.
units="$root/usr/lib/systemd/user"
[ -f "$units/hhbj-watch.timer" ] && [ -f "$units/hhbj-watch.service" ] || fail "no hhbj-watch units in /usr/lib/systemd/user"
watch_exec="$(sed -n 's/^ExecStart=//p' "$units/hhbj-watch.service")"
case "$watch_exec" in
  /*) watch_program="$root$watch_exec" ;;
  *) watch_program="$root/usr/bin/$watch_exec" ;;   # systemd's own search path has /usr/bin
esac
[ -x "$watch_program" ] || fail "hhbj-watch.service: ExecStart=$watch_exec names no program in the package"

# Run the launcher with the client replaced by a stand-in that reports where it started.
mv "$client" "$client.real"
printf '#!/bin/sh\necho "cwd=$(pwd)"\necho "args=$*"\n' >"$client"
chmod +x "$client"
data="$work/data"
out="$(XDG_DATA_HOME="$data" "$launcher" --one two)"
expected="$(printf 'cwd=%s\nargs=--one two' "$data/hhbj")"
[ "$out" = "$expected" ] || fail "launcher ran: '$out', expected '$expected'"
cmp -s "$data/hhbj/hhmd.dat" "$template" || fail "first start did not copy the template"
[ "$(stat -c %a "$data/hhbj/hhmd.dat")" = 600 ] || fail "the user's database is not private (600)"
echo "kept" >"$data/hhbj/hhmd.dat"
XDG_DATA_HOME="$data" "$launcher" >/dev/null
[ "$(cat "$data/hhbj/hhmd.dat")" = kept ] || fail "the launcher replaced an existing database"
echo "package_test: ok"
