#!/usr/bin/env bash
# Kills the client with SIGKILL while it reads a search page or a favourites list, round
# after round, and checks after every kill that hhmd.dat passes the engine's integrity check
# and that the settings row and the favourites list are exactly what they were.
# Usage: kill_during_io.sh BIN_DIR [ROUNDS]   (each round kills once during a search and
# once during a listing)
set -euo pipefail
bin="$(cd "$1" && pwd)"
rounds="${2:-3}"
password=tqzbmvej19871224
work="$(mktemp -d)"
service_pid="" xvfb_pid="" client_pid=""

cleanup() {
  [ -n "$client_pid" ] && kill -9 "$client_pid" 2>/dev/null || true
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "kill test FAILED: $*" >&2
  echo "--- service log ---" >&2; tail -n 10 "$work/service.log" >&2 || true
  echo "--- client output ---" >&2; tail -n 20 "$work/client.log" >&2 || true
  exit 1
}

# poll, sql and rig_start.
# shellcheck source=/dev/null
source "$(dirname "${BASH_SOURCE[0]}")/client_rig.sh"

rig_start
cd "$work/run"

start_client() {
  TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb ./hhbj >>"$work/client.log" 2>&1 &
  client_pid=$!
  poll 'wid="$(xdotool search --onlyvisible --name "禾禾比价软件 V" 2>/dev/null | head -n 1)"; [ -n "$wid" ]' "the window did not appear"
  poll '[ "$(xdotool getwindowname "$wid")" = " 禾禾比价软件 V1.0" ]' "the title never showed the version"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
answer_box() {
  local box
  poll 'box="$(xdotool search --onlyvisible --name "^提示" 2>/dev/null | head -n 1)"; [ -n "$box" ]' "no message box: $1"
  xdotool windowfocus --sync "$box" key --clearmodifiers Return
}
# The hot keyword "iphone5" on the start page, as the desktop test finds it.
hot_word() { click $((WIDTH / 2 - 400 + 225 + 15)) $((55 + (HEIGHT - 55 - 21) / 2 - 250 + 243 + 8)); }
favourites_button() { click $((2 + 97 + 48)) 27; }
log_count() { grep -c "$1" "$work/service.log" || true; }

# A first run: the account, a search, one favourite added and listed; then closed.
start_client
poll '[ -n "$(sql "select u from xxb where length(u) > 2 and length(b) > 2;")" ]' "no account was stored"
hot_word
poll '[ "$(sql "select count(*) from cxnr;")" -ge 20 ]' "no result rows" 60
click $((70 + 265 + 40 + 102 + 92 + 113 + 68 + 68 + 85 + 30)) $((55 + 70 + 22 + 35))
answer_box "favourite added"
favourites_button
poll '[ "$(sql "select count(*) from scnr;")" = "1" ]' "the favourite was not listed" 60
kill "$client_pid"
wait "$client_pid" 2>/dev/null || true
client_pid=""
settings_row="$(sql "select ver || '|' || u || '|' || p || '|' || a || '|' || b from xxb;")"
favourites="$(sql "select group_concat(ufid || ':' || cph || ':' || scjg) from scnr;")"
[ -n "$favourites" ] || fail "no favourites to watch"

check_store() {   # check_store WHEN
  [ "$(sql "PRAGMA integrity_check;")" = "ok" ] || fail "integrity check after a kill $1"
  [ "$(sql "select count(*) from xxb;")" = "1" ] || fail "the settings row count changed after a kill $1"
  [ "$(sql "select ver || '|' || u || '|' || p || '|' || a || '|' || b from xxb;")" = "$settings_row" ] ||
    fail "the settings row changed after a kill $1"
  [ "$(sql "select group_concat(ufid || ':' || cph || ':' || scjg) from scnr;")" = "$favourites" ] ||
    fail "the favourites changed after a kill $1"
}

for round in $(seq 1 "$rounds"); do
  for what in search listing; do
    start_client
    if [ "$what" = search ]; then
      before="$(log_count "ListAll.aspx")"
      hot_word
      poll '[ "$(log_count "ListAll.aspx")" -gt "$before" ]' "round $round: the search page was not asked for"
    else
      before="$(log_count "ListAllMyFav.aspx")"
      favourites_button
      poll '[ "$(log_count "ListAllMyFav.aspx")" -gt "$before" ]' "round $round: the list was not asked for"
    fi
    kill -9 "$client_pid"
    wait "$client_pid" 2>/dev/null || true
    client_pid=""
    check_store "during a $what (round $round)"
  done
done
echo "kill test passed: $rounds rounds, the store whole after every kill"
