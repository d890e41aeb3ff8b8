#!/usr/bin/env bash
# Sets up, builds and runs the client against the bundled comparison service.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HHBJ_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what runs here: the test suite and the benches are test.sh's to build.
cmake --build "$build" -j"$(nproc)" --target hhbj hhbj-service hhbj-mkdb

bin="$build/bin"
# The client opens hhmd.dat from its own folder; an existing file is never replaced.
[ -f "$bin/hhmd.dat" ] || "$bin/hhbj-mkdb" "$bin/hhmd.dat"

host=127.0.0.1:18080
"$bin/hhbj-service" --listen "$host" --data "$build/service-data" 2>>"$build/service.log" >"$build/service.out" &
service_pid=$!
client_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null || true
  kill "$service_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
deadline=$((SECONDS + 30))
until grep -q "listening on" "$build/service.out" 2>/dev/null; do
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "run: the comparison service did not start (is $host in use?); see $build/service.log" >&2
    exit 1
  fi
  [ $SECONDS -lt $deadline ] || { echo "run: the comparison service did not answer in time" >&2; exit 1; }
  sleep 0.2
done
echo "run: comparison service on http://$host/ (log: $build/service.log)"

cd "$bin"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  ./hhbj
  exit $?
fi

# No display: run the client under Xvfb and keep a picture of the window after start-up.
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
deadline=$((SECONDS + 20))
until xdotool getmouselocation >/dev/null 2>&1; do
  [ $SECONDS -lt $deadline ] || { echo "run: Xvfb did not start" >&2; exit 1; }
  sleep 0.2
done
./hhbj &
client_pid=$!
if ! timeout 30 xdotool search --sync --onlyvisible --name "禾禾比价软件" >/dev/null; then
  echo "run: the client window did not appear" >&2
  exit 1
fi
# Give the start-up pages (account, version) a moment to arrive, then take the picture.
for _ in $(seq 1 50); do
  xdotool search --onlyvisible --name "V1.0" >/dev/null 2>&1 && break
  sleep 0.1
done
shot="$build/screenshot-start.png"
import -window root "$shot"
echo "run: no display here, so the client ran under Xvfb; its window after start-up is in $shot"
if [ "${HHBJ_KEEP_RUNNING:-0}" = 1 ]; then
  echo "run: the client keeps running on $display; press Ctrl-C to stop it"
  wait "$client_pid"
fi
