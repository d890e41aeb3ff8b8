#!/usr/bin/env bash
# Takes the pictures of the client that the documentation shows: the start page, a search with
# its thumbnails, the "价格走势" window of the cheapest result, and the price-drop view listing two
# favourites whose prices moved. The client runs in a real X window (Xvfb) against the bundled
# service on a free loopback port and is driven with pointer and key events; only the window
# shown is captured.
#
# Usage: scripts/screenshots.sh BUILD_BIN_DIR [OUT_DIR]
#   BUILD_BIN_DIR  folder holding hhbj, hhbj.sui, hhbj-service and hhbj-mkdb (e.g. build/bin)
#   OUT_DIR        where start.png, results.png, price-history.png and favourites.png go
#                  (default docs/screenshots)
# Needs Xvfb, xdotool, ImageMagick (import, convert, compare, identify) and the sqlcipher shell.
# HHBJ_SHOT_TIMEOUT (seconds, default 60) bounds every single wait.
# poll is handed its conditions as code, expanded each time they are evaluated.
# shellcheck disable=SC2016
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_BIN_DIR [OUT_DIR]   (OUT_DIR defaults to docs/screenshots)" >&2
  exit 2
}
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi

root="$(cd "$(dirname "$0")/.." && pwd)"
[ -d "$1" ] || { echo "screenshots: no folder $1" >&2; exit 2; }
bin="$(cd "$1" && pwd)"
out="${2:-$root/docs/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
limit="${HHBJ_SHOT_TIMEOUT:-60}"
password=tqzbmvej19871224
keyword="笔记本电脑"

for tool in Xvfb xdotool import convert compare identify sqlcipher; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is not installed" >&2; exit 2; }
done
for program in hhbj hhbj.sui hhbj-service hhbj-mkdb; do
  [ -e "$bin/$program" ] || { echo "screenshots: $bin/$program is missing; build first" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/hhbj-shots.XXXXXX")"
service_pid="" xvfb_pid="" client_pid=""

stop() {   # stop PID: ends one process this script started and reaps it
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  local deadline=$((SECONDS + 5))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  stop "$client_pid"
  stop "$service_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "screenshots FAILED: $*" >&2
  local shot="${TMPDIR:-/tmp}/hhbj-screenshots-failure.png"
  if [ -n "${wid:-}" ] && import -window "$wid" "$shot" 2>/dev/null; then
    echo "the window at the failure: $shot" >&2
  fi
  echo "--- service log (last lines) ---" >&2; tail -n 15 "$work/service.log" >&2 2>/dev/null || true
  echo "--- client output (last lines) ---" >&2; tail -n 15 "$work/client.log" >&2 2>/dev/null || true
  exit 1
}

# poll CONDITION DESCRIPTION [SECONDS]: re-evaluates CONDITION until it holds or the time is up.
poll() {
  local deadline=$((SECONDS + ${3:-$limit}))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || fail "waited ${3:-$limit} s: $2"
    if [ -n "$client_pid" ] && ! kill -0 "$client_pid" 2>/dev/null; then
      client_pid=""
      fail "the client ended while waiting: $2"
    fi
    sleep 0.1
  done
}

sql() {   # one value (the last line) from the client's database
  sqlcipher "$work/run/hhmd.dat" "PRAGMA key='$password';" "$1" 2>/dev/null | tail -n 1
}
sql_rows() {   # every row from the client's database (newer sqlcipher shells answer the key with "ok")
  sqlcipher "$work/run/hhmd.dat" "PRAGMA key='$password';" "$1" 2>/dev/null | grep -vx ok || true
}

click() {   # click X Y inside the main window
  xdotool mousemove --window "$wid" "$1" "$2" click 1
}

answer_box() {   # presses Enter in the message box titled 提示
  local box=""
  poll 'box="$(xdotool search --onlyvisible --name "^提示" 2>/dev/null | head -n 1)"; [ -n "$box" ]' "no message box after $1"
  xdotool windowfocus --sync "$box" key --clearmodifiers Return
  poll '[ -z "$(xdotool search --onlyvisible --name "^提示" 2>/dev/null)" ]' "the message box after $1 stayed open"
}

# The window being pictured (the main window unless shot_window names another), into FILE.
grab() {
  import -window "${shot_window:-$wid}" -strip "$1" 2>/dev/null
}

# settle FILE DESCRIPTION [CHECK]: captures the window until two captures in a row are the same
# picture (and CHECK, given the capture's path as $1, accepts it), then keeps that capture.
settle() {
  local file="$1" what="$2" check="${3:-true}"
  local previous="$work/settle-a.png" current="$work/settle-b.png" deadline=$((SECONDS + limit))
  grab "$previous" || fail "could not capture the window for $what"
  while :; do
    sleep 0.15
    grab "$current" || fail "could not capture the window for $what"
    if [ "$(compare -metric AE "$previous" "$current" null: 2>&1 || true)" = "0" ] && $check "$current"; then
      break
    fi
    [ $SECONDS -lt $deadline ] || fail "the window did not settle for $what"
    mv "$current" "$previous"
  done
  # Small files: 256 colours without dithering (the window is mostly flat colour), no metadata.
  convert "$current" -strip +dither -colors 256 -define png:compression-level=9 "PNG8:$file" ||
    fail "could not write $file"
  echo "screenshots: $file ($(($(stat -c %s "$file") / 1024)) KiB)"
}

# colours_in FILE W H X Y: the number of distinct colours in that rectangle of the picture.
colours_in() {
  identify -format '%k' "$1[$2x$3+$4+$5]" 2>/dev/null || echo 0
}

# --- the service, the client's folder, the X server, the client ----------------------------------

mkdir -p "$work/run" "$work/tmp" "$work/service"
cp "$bin/hhbj" "$bin/hhbj.sui" "$work/run/"
"$bin/hhbj-mkdb" "$work/run/hhmd.dat" >/dev/null || fail "hhbj-mkdb could not create the database"

"$bin/hhbj-service" --listen 127.0.0.1:0 --data "$work/service" >"$work/service.out" 2>"$work/service.log" &
service_pid=$!
poll 'grep -q "listening on" "$work/service.out" || ! kill -0 "$service_pid" 2>/dev/null' "the service did not start"
kill -0 "$service_pid" 2>/dev/null || fail "the service ended at start-up"
host="$(sed -n 's/.*listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/service.out" | head -n 1)"
[ -n "$host" ] || fail "the service gave no address"
# Nothing opens a real browser here.
# No price-drop watch: the run must not reach the desktop's session bus.
printf 'service_host=%s\nversion_host=%s\nbrowser_command=/bin/true\nwatch_minutes=0\n' "$host" "$host" >"$work/run/hhbj.ini"

Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
poll '[ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null' "Xvfb did not start"
[ -s "$work/display" ] || fail "Xvfb ended at start-up"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

cd "$work/run"
TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb ./hhbj >"$work/client.log" 2>&1 &
client_pid=$!
wid=""
poll 'wid="$(xdotool search --onlyvisible --name "禾禾比价软件" 2>/dev/null | head -n 1)"; [ -n "$wid" ]' "the client window did not appear"
poll '[ "$(xdotool getwindowname "$wid")" = " 禾禾比价软件 V1.0" ]' "the title never showed the version"
# Favourites need the anonymous account, which the first start fetches.
poll '[ -n "$(sql "select u from xxb where length(u) > 2 and length(a) > 2;")" ]' "no account was stored"

eval "$(xdotool getwindowgeometry --shell "$wid")"
W=$WIDTH H=$HEIGHT
if [ "$W" != 1020 ] || [ "$H" != 700 ]; then fail "the window is ${W}x$H, not 1020x700"; fi
tool_h=55 status_h=21
view_h=$((H - tool_h - status_h))

# --- (a) the start page ----------------------------------------------------------------------------

# Keep the pointer on the tool bar's empty end, away from any hover look.
xdotool mousemove --window "$wid" $((W - 20)) 30
settle "$out/start.png" "the start page"

# --- (b) a search with its thumbnails ----------------------------------------------------------------

# The hot keyword 笔记本电脑 (row 4, column 8 of the keywords), on the centred start panel.
panel_x=$((W / 2 - 400)) panel_y=$((tool_h + view_h / 2 - 250))
click $((panel_x + 25 + 100 * 7 + 20)) $((panel_y + 123 + 40 * 4 + 8))
poll '[ "$(sql "select count(*) from cxnr;")" -ge 1 ]' "no result rows for $keyword"
poll '[ "$(sql "select count(*) from tpb where word='"'$keyword'"';")" -ge 1 ]' "no picture index for $keyword"

# The grid shows its rows ordered by price; those above the fold need their thumbnails.
title_h=22 row_h=70
grid_top=$((tool_h + 70 + title_h))
grid_h=$((view_h - 70 - 55 - title_h))
visible=$(((grid_h + row_h - 1) / row_h))
rows=$(sql "select count(*) from cxnr;")
[ "$visible" -le "$rows" ] || visible=$rows
nth_price="$(sql "select jg from cxnr order by jg limit 1 offset $((visible - 1));")"
# Rows priced like the last visible one may stand either side of the fold: wait for them too.
visible_cph="$(sql_rows "select cph from cxnr where jg <= $nth_price;")"
[ -n "$visible_cph" ] || fail "could not read the visible rows"
thumbs_ready() {
  local cph
  for cph in $visible_cph; do
    [ -s "$work/tmp/hhpic/$cph.jpg" ] || return 1
  done
}
poll thumbs_ready "the thumbnails of the visible rows never reached the cache"

# A pointer move over the grid (the offer column of the first row) makes the grid paint again.
xdotool mousemove --window "$wid" $((70 + W / 4 + 10 + W / 25 + 20)) $((grid_top + 35))
# Every visible picture cell shows a picture, not the plain row background.
thumbs_painted() {
  local r y h
  for ((r = 0; r < visible; r++)); do
    y=$((grid_top + r * row_h + 4))
    h=$((row_h - 8))
    [ $((y + h)) -le $((grid_top + grid_h)) ] || h=$((grid_top + grid_h - y))
    [ "$h" -gt 8 ] || continue
    [ "$(colours_in "$1" 60 "$h" 5 "$y")" -gt 40 ] || return 1
  done
}
settle "$out/results.png" "the results with thumbnails" thumbs_painted

# --- (c) the price history of the cheapest result ---------------------------------------------------

# A click on the first row's price (the grid is ordered by price) opens its "价格走势" window; it
# is drawn once its title gives the range's lowest price.
chart=""
click $((70 + W / 4 + 10 + W / 25 + W / 10 + W / 22)) $((grid_top + 20))
poll 'chart="$(xdotool search --onlyvisible --name "^价格走势" 2>/dev/null | head -n 1)"; [ -n "$chart" ]' \
  "no 价格走势 window for the cheapest result"
poll 'xdotool getwindowname "$chart" | grep -q "^价格走势（180天 最低价：￥"' "the 价格走势 window never drew its chart"
# The pointer off both windows, so no tooltip or hover look is pictured.
xdotool windowmove --sync "$chart" 0 0
xdotool mousemove 1275 795
shot_window="$chart"
settle "$out/price-history.png" "the 价格走势 window"
shot_window=""
# Out of the main window's way for the next picture (the main window is captured from the screen).
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool windowmove --sync "$chart" $((X + W + 10)) 0

# --- (d) the price-drop view ---------------------------------------------------------------------

# The favourite cells ("点击收藏") of rows 1 and 2.
fav_x=$((70 + W / 4 + 10 + W / 25 + W / 10 + W / 11 + W / 9 + W / 15 + W / 15 + W / 12 + 30))
for r in 1 2; do
  click "$fav_x" $((grid_top + (r - 1) * row_h + 20))
  answer_box "adding favourite $r"
done
poll '[ "$(sql "select count(*) from cxnr where \"check\"='"'已收藏'"';")" = 2 ]' "the two favourites were not marked"

mapfile -t favourites < <(sql_rows "select cph || ' ' || jg from cxnr where \"check\"='已收藏' order by jg;")
[ "${#favourites[@]}" = 2 ] || fail "expected two favourites, read ${#favourites[@]}"
read -r cheaper_cph cheaper_was <<<"${favourites[0]}"
read -r dearer_cph dearer_was <<<"${favourites[1]}"
lower="$(awk -v p="$cheaper_was" 'BEGIN { printf "%.2f", p * 0.85 }')"
higher="$(awk -v p="$dearer_was" 'BEGIN { printf "%.2f", p * 1.10 }')"
"$bin/hhbj-service" set-price --data "$work/service" "$cheaper_cph" "$lower" >/dev/null ||
  fail "set-price $cheaper_cph $lower failed"
"$bin/hhbj-service" set-price --data "$work/service" "$dearer_cph" "$higher" >/dev/null ||
  fail "set-price $dearer_cph $higher failed"

# The tool button "商品降价通知" (price_drops_button), third on the tool bar.
click $((2 + 97 * 2 + 48)) 27
poll '[ "$(sql "select count(*) from scnr;")" = 2 ]' "the price-drop view did not list both favourites"
poll '[ "$(sql "select count(*) from scnr where gxjg <> scjg;")" = 2 ]' "the listed prices did not move"
# Park the pointer on the tool bar's empty end; the progress bar's place must be plain again.
xdotool mousemove --window "$wid" $((W - 20)) 30
progress_hidden() {
  [ "$(colours_in "$1" 700 16 $((W / 2 - 400 + 40)) $((view_h / 2 + 67)))" -le 2 ]
}
settle "$out/favourites.png" "the price-drop view" progress_hidden

echo "screenshots: done ($cheaper_cph $cheaper_was -> $lower, $dearer_cph $dearer_was -> $higher)"
