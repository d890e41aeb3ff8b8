#!/usr/bin/env bash
# Runs a command with a desktop keyring of its own:
#   scripts/with_keyring.sh COMMAND [ARGS...]
# Starts a private session bus (dbus-run-session) and on it a gnome-keyring-daemon with
# only its Secret Service, whose login keyring lives in a temporary home and is created
# and unlocked with a throw-away password, so nothing asks anyone. The command sees that
# home in HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR, and the folder in HHBJ_KEYRING_HOME.
# The bus, the daemon and the folder go when the command ends. Exits with its status.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: with_keyring.sh COMMAND [ARGS...]" >&2
  exit 2
fi
for program in dbus-run-session gnome-keyring-daemon; do
  command -v "$program" >/dev/null || { echo "with_keyring.sh: $program is missing (scripts/setup.sh)" >&2; exit 2; }
done

home="$(mktemp -d "${TMPDIR:-/tmp}/hhbj-keyring.XXXXXX")"
trap 'rm -rf "$home"' EXIT
mkdir -m 700 -p "$home/data" "$home/run"

# Inside the bus: unlock (which creates) the login keyring, then run the command. The
# daemon is started by us, not by the bus, so it never needs a prompt.
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" HHBJ_KEYRING_HOME="$home"
unset DISPLAY WAYLAND_DISPLAY
# The bus's complaint about its file limit when not run as root is no news.
dbus-run-session -- bash -c '
  printf "%s" "hhbj-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' with_keyring "$@" 2> >(grep -v "Failed to set fd limit" >&2)
