#!/usr/bin/env bash
# Runs a command against a throw-away PostgreSQL cluster:
#   scripts/with_postgres.sh COMMAND [ARGS...]
# Makes a cluster in a temporary folder (initdb), starts it (pg_ctl) listening only on
# a unix socket inside that folder, so no port is shared with anything else on the
# machine, exports its connection string as HHBJ_TEST_POSTGRES, runs the command and
# always stops the cluster and removes the folder. Exits with the command's status.
#
# PostgreSQL refuses to run as root. Run as root, the cluster belongs to the unprivileged
# account HHBJ_POSTGRES_USER (default: "postgres", which Debian's postgresql package
# creates); the command itself still runs as the calling user.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: with_postgres.sh COMMAND [ARGS...]" >&2
  exit 2
fi

# Debian keeps the server programs out of PATH, under /usr/lib/postgresql/VERSION/bin.
find_bindir() {
  if [ -n "${HHBJ_POSTGRES_BIN:-}" ]; then
    echo "$HHBJ_POSTGRES_BIN"
    return
  fi
  local dir
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
      echo "$dir"
      return
    fi
  done
  if command -v initdb >/dev/null && command -v pg_ctl >/dev/null; then
    dirname "$(command -v initdb)"
  fi
}
bindir="$(find_bindir)"
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ] || [ ! -x "$bindir/pg_ctl" ]; then
  echo "with_postgres.sh: PostgreSQL server programs (initdb, pg_ctl) not found;" \
       "install Debian's postgresql package (scripts/setup.sh does)" >&2
  exit 1
fi

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  owner="${HHBJ_POSTGRES_USER:-postgres}"
  if ! id -u "$owner" >/dev/null 2>&1; then
    echo "with_postgres.sh: running as root, and there is no account \"$owner\" to run PostgreSQL as;" \
         "install Debian's postgresql package or set HHBJ_POSTGRES_USER" >&2
    exit 1
  fi
  as_owner=(runuser -u "$owner" --)
fi
# Under faketime (scripts/test_any_hour.sh) only the tests' clock is moved: the cluster
# keeps the machine's.
as_owner=(env -u LD_PRELOAD -u FAKETIME "${as_owner[@]}")

# A unix socket's path may hold about 100 bytes: a long TMPDIR gives way to /tmp.
parent="${TMPDIR:-/tmp}"
[ ${#parent} -le 60 ] || parent=/tmp
dir="$(mktemp -d "$parent/hhbj-pg.XXXXXX")"
data="$dir/data"
socket="$dir/socket"
mkdir -p "$socket"
# The folder must be reachable by the cluster's owner (mktemp makes it private).
chmod 755 "$dir"
if [ ${#as_owner[@]} -gt 0 ]; then
  chown -R "$owner" "$dir"
fi

started=0
cleanup() {
  if [ "$started" -eq 1 ]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# A script killed outright (a test runner's time-out) runs no trap. The guard holds the
# read end of a pipe whose only writer is this script: when the script ends, however it
# ends, the guard reads end-of-file and removes the cluster.
exec {guard}> >(
  exec >/dev/null 2>&1
  cat || true
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
)

# Only the socket's name carries the port; a random one keeps clusters started side by
# side from trying the same shared memory keys first.
port=$((20000 + RANDOM % 20000))
user=hhbj
# Nothing started from here on may hold the guard's pipe, or it would never see its end.
if ! "${as_owner[@]}" "$bindir/initdb" -D "$data" -U "$user" --auth=trust -E UTF8 --locale=C.UTF-8 \
      >"$dir/initdb.log" 2>&1 {guard}>&-; then
  echo "with_postgres.sh: initdb failed:" >&2
  cat "$dir/initdb.log" >&2
  exit 1
fi
# No TCP at all: the socket in the private folder is the only way in. Otherwise the
# server's defaults (durable commits included), so bench figures taken on it hold for
# a real installation.
if ! "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -k '$socket' -p $port -c max_connections=200" \
      start >/dev/null {guard}>&-; then
  echo "with_postgres.sh: the server did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
started=1

export HHBJ_TEST_POSTGRES="host='$socket' port=$port user=$user dbname=postgres"
set +e
"$@" {guard}>&-
status=$?
set -e
exit $status
