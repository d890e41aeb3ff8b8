#!/usr/bin/env bash
# Drives the client as a person does, with real pointer and key events in an X window:
# a hot keyword, a merchant box off and on, a sort by price, a favourite added, the
# favourites view, the favourite deleted, and "关闭窗口"; then a second run searching with
# Enter in the start page's box and opening a price's history (its ranges switched from the
# keyboard, the lowest price of each read from the window's title, the window resized and
# closed with the main window); then runs against a service that is held, stopped, and sends
# links we did not expect: two listings clicked quickly show only the second's rows, the
# window answers while a picture is pending, the last list stays when the service is down,
# and links that are no web address open nothing.
# Usage: desktop_e2e.sh BIN_DIR [SHOT_DIR]
set -euo pipefail
bin="$(cd "$1" && pwd)"
shots="$(cd "${2:-$bin/..}" && pwd)"
password=tqzbmvej19871224
work="$(mktemp -d)"
service_pid="" xvfb_pid="" client_pid=""

cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null || true
  [ -n "$service_pid" ] && kill -CONT "$service_pid" 2>/dev/null || true
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "desktop test FAILED: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "$shots/desktop-e2e-failure.png" 2>/dev/null && echo "screenshot: $shots/desktop-e2e-failure.png" >&2
  fi
  echo "--- service log ---" >&2; tail -n 20 "$work/service.log" >&2 || true
  echo "--- client output ---" >&2; tail -n 20 "$work/client.log" >&2 || true
  exit 1
}

# poll, sql and rig_start.
# shellcheck source=/dev/null
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/client_rig.sh"

sql_rows() {   # every row (newer sqlcipher shells answer the key with "ok")
  sqlcipher "$work/run/hhmd.dat" "PRAGMA key='$password';" "$1" 2>/dev/null | grep -vx ok || true
}

rig_start

cd "$work/run"
TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb ./hhbj >"$work/client.log" 2>&1 &
client_pid=$!
poll 'wid="$(xdotool search --onlyvisible --name "禾禾比价软件" 2>/dev/null | head -n 1)"; [ -n "$wid" ]' "the window did not appear"
poll '[ "$(xdotool getwindowname "$wid")" = " 禾禾比价软件 V1.0" ]' "the title never showed the version"
# The first start stores an account and the affiliate identifiers.
poll '[ -n "$(sql "select u from xxb where length(u) > 2 and length(a) > 2;")" ]' "no account was stored"

click() {   # click X Y inside the main window
  xdotool mousemove --window "$wid" "$1" "$2" click 1
}
answer_titled() {   # answer_titled TITLE-PATTERN WHAT: waits for that box and presses Enter in it
  local box title="$1"
  poll 'box="$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1)"; [ -n "$box" ]' "no message box: $2"
  xdotool windowfocus --sync "$box" key --clearmodifiers Return
  poll '[ -z "$(xdotool search --onlyvisible --name "$title" 2>/dev/null)" ]' "the message box stayed: $2"
}
answer_box() { answer_titled "^提示" "$1"; }              # a notice titled 提示
answer_error() { answer_titled "^禾禾比价软件$" "$1"; }   # the error report
start_client() {   # starts the client and waits for its window and title
  TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb ./hhbj >>"$work/client.log" 2>&1 &
  client_pid=$!
  poll 'wid="$(xdotool search --onlyvisible --name "禾禾比价软件 V" 2>/dev/null | head -n 1)"; [ -n "$wid" ]' "the window did not appear: $1"
  poll '[ "$(xdotool getwindowname "$wid")" = " 禾禾比价软件 V1.0" ]' "the title never showed the version: $1"
}

eval "$(xdotool getwindowgeometry --shell "$wid")"
W=$WIDTH H=$HEIGHT
view_top=55
view_h=$((H - 55 - 21))
panel_x=$((W / 2 - 400)) panel_y=$((view_top + view_h / 2 - 250))

# The hot keyword "iphone5" (hot_word_33).
click $((panel_x + 225 + 15)) $((panel_y + 243 + 8))
poll '[ "$(sql "select count(*) from cxnr;")" -ge 20 ]' "no result rows for iphone5" 60
[ "$(sql "select count(*) from word where word='iphone5';")" = "1" ] || fail "the word was not counted"
rows="$(sql "select count(*) from cxnr;")"

# 淘宝网 off and on again, then sort by price.
box_y=$((H - 21 - 55 + 16 + 8))
click $((88 + 20)) "$box_y"
click $((88 + 20)) "$box_y"
title_y=$((view_top + 70 + 11))
click $((70 + 265 + 40 + 102 + 40)) "$title_y"
import -window root "$shots/desktop-e2e-results.png"

# Add the first row to the favourites.
first_row_y=$((view_top + 70 + 22 + 35))
fav_x=$((70 + 265 + 40 + 102 + 92 + 113 + 68 + 68 + 85 + 30))
click "$fav_x" "$first_row_y"
answer_box "favourite added"
[ "$(sql "select count(*) from cxnr where \"check\"='已收藏';")" = "1" ] || fail "the favourite was not marked"

# The favourites view lists it; delete it.
click $((2 + 97 + 48)) 27
poll '[ "$(sql "select count(*) from scnr;")" = "1" ]' "the favourites view did not list the favourite" 60
import -window root "$shots/desktop-e2e-favourites.png"
del_x=$((77 + 275 + 40 + 102 + 102 + 204 + 78 + 30))
click "$del_x" $((view_top + 22 + 38))
answer_box "delete question"
poll '[ "$(sql "select count(*) from scnr;")" = "0" ]' "the favourite was not deleted"

# "关闭窗口" ends the program.
click $((2 + 97 * 3 + 2 + 97 * 4 + 2 + 48)) 27
poll '! kill -0 "$client_pid" 2>/dev/null' "the window did not close"
client_pid=""

# What the run left behind.
[ "$(sql "select count(*) from cxnr;")" = "$rows" ] || fail "result rows changed after closing"
[ "$(sql "select count(*) from tpb where word='iphone5';")" = "$rows" ] || fail "picture index incomplete"
pictures=$(find "$work/tmp/hhpic" -name '*.jpg' | wc -l)
[ "$pictures" -ge 12 ] || fail "only $pictures pictures in the cache"

# A second run: a word typed into the start page's box and Enter search without the button.
TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb ./hhbj >>"$work/client.log" 2>&1 &
client_pid=$!
poll 'wid="$(xdotool search --onlyvisible --name "禾禾比价软件" 2>/dev/null | head -n 1)"; [ -n "$wid" ]' "the second window did not appear"
poll '[ "$(xdotool getwindowname "$wid")" = " 禾禾比价软件 V1.0" ]' "the second title never showed the version"
eval "$(xdotool getwindowgeometry --shell "$wid")"
panel_x=$((WIDTH / 2 - 400)) panel_y=$((view_top + (HEIGHT - 55 - 21) / 2 - 250))
click $((panel_x + 152 + 100)) $((panel_y + 44 + 11))
xdotool type --delay 50 "ipod"
xdotool key --clearmodifiers Return
poll '[ "$(sql "select count(*) from word where word='"'"'ipod'"'"';")" = "1" ]' "Enter in the start box did not search" 60
poll '[ "$(sql "select count(*) from cxnr;")" -ge 1 ]' "no result rows for ipod after Enter" 60
enter_rows="$(sql "select count(*) from cxnr;")"
import -window root "$shots/desktop-e2e-enter.png"

# A click on the first row's price opens its "价格走势" window; once drawn, its title gives the
# range and the range's lowest price: "价格走势（180天 最低价：￥189.00） - name".
click $((70 + 265 + 40 + 102 + 40)) "$first_row_y"
poll 'chart="$(xdotool search --onlyvisible --name "^价格走势" 2>/dev/null | head -n 1)"; [ -n "$chart" ]' "no price history window"
chart_title() { xdotool getwindowname "$chart" 2>/dev/null || true; }
lowest_in_title() {   # RANGE: the lowest price the title gives for that range, or nothing
  chart_title | sed -n "s/^价格走势（$1 最低价：￥\([0-9.]*\)）.*/\1/p"
}
poll '[ -n "$(lowest_in_title 180天)" ]' "the chart window never drew its 180 days"
import -window root "$shots/desktop-e2e-history.png"
name="$(chart_title | sed -n 's/^价格走势（[^）]*） - //p')"
[ -n "$name" ] || fail "the chart's title names no product: $(chart_title)"

# Alt+1..4 press the range buttons 30天, 90天, 180天 and 全部; each redraws and retitles.
declare -A lowest
for pick in "1 30天" "2 90天" "4 全部" "3 180天"; do
  read -r key range <<<"$pick"
  xdotool windowfocus --sync "$chart" key --clearmodifiers "alt+$key"
  poll '[ -n "$(lowest_in_title "$range")" ]' "Alt+$key did not show the $range range: $(chart_title)"
  lowest[$range]="$(lowest_in_title "$range")"
done
# A longer range can only hold a lower or equal lowest price.
awk -v a="${lowest[全部]}" -v b="${lowest[180天]}" -v c="${lowest[90天]}" -v d="${lowest[30天]}" \
  'BEGIN { exit !(a > 0 && a <= b && b <= c && c <= d) }' ||
  fail "lowest prices out of order: 全部 ${lowest[全部]}, 180天 ${lowest[180天]}, 90天 ${lowest[90天]}, 30天 ${lowest[30天]}"
# Over everything it is the lowest price the service's history page gives for the offer.
page_lowest() {   # BH: the lowest price on the offer's history page
  curl -s --max-time 10 "http://$host/PriceHistory.aspx?i=$1" | iconv -f GBK -t UTF-8 |
    grep -o '<TD>[0-9.]*</TD></TR>' | sed 's/<TD>\([0-9.]*\)<.*/\1/' | sort -g | head -n 1
}
found=""
q="'"
for bh in $(sql_rows "select bh from cxnr where cpmc='${name//$q/$q$q}';"); do
  awk -v a="${lowest[全部]}" -v b="$(page_lowest "$bh")" 'BEGIN { exit !(a == b) }' && found=1
done
[ -n "$found" ] || fail "the lowest over everything, ${lowest[全部]}, is on no history page of $name"

# The chart window takes another size, and goes with the main window's "关闭窗口".
# Moved down first, so it covers no part of the main window's tool bar.
xdotool windowmove --sync "$chart" 100 300
xdotool windowsize --sync "$chart" 900 480
poll 'eval "$(xdotool getwindowgeometry --shell "$chart")"; [ "$WIDTH" = 900 ] && [ "$HEIGHT" = 480 ]' "the chart window kept its size"
[ -n "$(lowest_in_title 180天)" ] || fail "the resized chart lost its figures: $(chart_title)"
click $((2 + 97 * 3 + 2 + 97 * 4 + 2 + 48)) 27
poll '[ -z "$(xdotool search --onlyvisible --name "^价格走势" 2>/dev/null)" ]' "the chart window outlived the main window"
poll '! kill -0 "$client_pid" 2>/dev/null' "the second window did not close"
client_pid=""

# Runs against a service that is held (SIGSTOP: it accepts and never answers), stopped, or
# that sends links we did not expect. The browser is a script that records its arguments;
# the picture time-outs are long, so a download on the window's thread would hold it.
cat >"$work/browser.sh" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$*" >>"${0%/*}/opened"
SCRIPT
chmod +x "$work/browser.sh"
: >"$work/opened"
printf 'service_host=%s\nversion_host=%s\nbrowser_command=%s\nwatch_minutes=0\nstall_timeout=120\ndownload_timeout=240\n' \
  "$host" "$host" "$work/browser.sh" >"$work/run/hhbj.ini"
favourites_x=$((2 + 97 + 48)) price_drops_x=$((2 + 97 * 2 + 48)) search_view_x=$((2 + 48))
fav_picture_x=38 fav_name_x=$((77 + 100))
fav_row_y() { echo $((view_top + 22 + 38 + 77 * $1)); }

start_client "third run"
eval "$(xdotool getwindowgeometry --shell "$wid")"
panel_x=$((WIDTH / 2 - 400)) panel_y=$((view_top + (HEIGHT - 55 - 21) / 2 - 250))
click $((panel_x + 152 + 100)) $((panel_y + 44 + 11))
xdotool type --delay 50 "ipod"
xdotool key --clearmodifiers Return
poll '[ "$(sql "select count(*) from cxnr;")" -ge 2 ]' "no result rows for ipod in the third run" 60
click "$fav_x" "$first_row_y"
answer_box "first favourite added"
click "$fav_x" $((first_row_y + 70))
answer_box "second favourite added"
poll '[ "$(sql "select count(*) from cxnr where \"check\"='"'"'已收藏'"'"';")" = "2" ]' "two favourites were not marked"
dropped="$(sql "select cph from cxnr where \"check\"='已收藏' order by cph limit 1;")"
"$bin/hhbj-service" set-price --data "$work/service" "$dropped" 1 >/dev/null || fail "set-price $dropped"

# (3) Both listings asked for while the service is held: only the second's rows show.
kill -STOP "$service_pid"
click "$favourites_x" 27
click "$price_drops_x" 27
kill -CONT "$service_pid"
poll '[ "$(sql "select group_concat(cph) from scnr;")" = "$dropped" ]' "the price-drop view did not show its own row alone" 60
import -window root "$shots/desktop-e2e-price-drops.png"

# (13) The large picture from a host that accepts and never answers: meanwhile a click on
# the product name is answered at once (the browser is started), and the view can change.
kill -STOP "$service_pid"
click "$fav_picture_x" "$(fav_row_y 0)"
click "$fav_name_x" "$(fav_row_y 0)"
poll '[ -s "$work/opened" ]' "the window did not answer while the large picture was pending" 15
grep -q "^http" "$work/opened" || fail "the browser was given $(cat "$work/opened")"
click "$search_view_x" 27
click "$price_drops_x" 27
kill -CONT "$service_pid"
poll '[ "$(sql "select group_concat(cph) from scnr;")" = "$dropped" ]' "the price drops were not listed again" 60

# (6) The service stops: the favourites view keeps the last list and says the network is down.
kill "$service_pid"
wait "$service_pid" 2>/dev/null || true
service_pid=""
click "$favourites_x" 27
answer_box "the network message with the service down"
[ "$(sql "select group_concat(cph) from scnr;")" = "$dropped" ] || fail "the last list was not kept with the service down"
import -window root "$shots/desktop-e2e-offline.png"
click $((2 + 97 * 3 + 2 + 97 * 4 + 2 + 48)) 27
poll '! kill -0 "$client_pid" 2>/dev/null' "the third window did not close"
client_pid=""

# (2) Links that are no web address, kept from an earlier list: a click on their names opens
# nothing and says why. They sort before the favourite listed above.
opened_before="$(wc -l <"$work/opened")"
bad=0
for link in 'javascript:alert(1)' 'file:///etc/passwd' '--renderer-cmd-prefix=/usr/bin/id'; do
  bad=$((bad + 1))
  sql "insert into scnr (ufid, cph, cpmc, scsj, scjg, gxjg, cplj, sjlx, bz2, jjcj) values ('9$bad', 'BAD$bad', 'bad link $bad', '2013-01-0$bad 10:00:00', '10', '10', '$link', '淘宝网', '删除收藏', '精准比价');" >/dev/null
done
[ "$(sql "select count(*) from scnr;")" = "4" ] || fail "the links we did not expect were not stored for the test"
start_client "fourth run, service down"
click "$favourites_x" 27
answer_box "the network message at the fourth start"
for row in 0 1 2; do
  click "$fav_name_x" "$(fav_row_y "$row")"
  answer_error "the link of row $row"
done
[ "$(wc -l <"$work/opened")" = "$opened_before" ] || fail "a link that is no web address reached the browser: $(tail -n 3 "$work/opened")"
[ "$(sql "select count(*) from scnr;")" = "4" ] || fail "the kept list changed"
kill "$client_pid" 2>/dev/null || true
wait "$client_pid" 2>/dev/null || true
client_pid=""

echo "desktop test passed: $rows rows, $pictures pictures cached, $enter_rows rows after Enter," \
  "lowest prices 30天 ${lowest[30天]} 90天 ${lowest[90天]} 180天 ${lowest[180天]} 全部 ${lowest[全部]};" \
  "held, stopped and unexpected-link runs"
