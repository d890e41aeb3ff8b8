# Sourced by the scripts that drive the real client in an X window (the desktop test and the
# kill test). The sourcing script sets bin (the folder of the built programs), work (a scratch
# folder it removes) and password (hhmd.dat's), and defines fail MESSAGE, which reports and
# ends the run; its cleanup ends the processes named by service_pid and xvfb_pid.

# poll CONDITION-COMMAND DESCRIPTION [SECONDS]: waits with a deadline, never a fixed sleep.
poll() {
  local deadline=$((SECONDS + ${3:-30}))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || fail "$2"
    sleep 0.1
  done
}

sql() {
  sqlcipher "$work/run/hhmd.dat" "PRAGMA key='$password';" "$1" 2>/dev/null | tail -n 1
}

# rig_start: the client's folder $work/run (its program, skin and a fresh database), the
# bundled service on a free loopback port with hhbj.ini pointing at it, and a private Xvfb
# display exported as DISPLAY. Sets service_pid, host and xvfb_pid.
rig_start() {
  mkdir -p "$work/run" "$work/tmp" "$work/service"
  cp "$bin/hhbj" "$bin/hhbj.sui" "$work/run/"
  "$bin/hhbj-mkdb" "$work/run/hhmd.dat" >/dev/null

  "$bin/hhbj-service" --listen 127.0.0.1:0 --data "$work/service" >"$work/service.out" 2>"$work/service.log" &
  service_pid=$!
  poll 'grep -q "listening on" "$work/service.out"' "the service did not start"
  host="$(sed -n 's/.*listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/service.out" | head -n 1)"
  # No price-drop watch: the run must not reach the desktop's session bus.
  printf 'service_host=%s\nversion_host=%s\nbrowser_command=/bin/true\nwatch_minutes=0\n' "$host" "$host" >"$work/run/hhbj.ini"

  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  poll '[ -s "$work/display" ]' "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
}
