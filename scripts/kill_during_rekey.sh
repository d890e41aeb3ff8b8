#!/usr/bin/env bash
# Kills a program with SIGKILL while it moves hhmd.dat from db_password to the keyring's
# key, round after round, at moments spread over the whole move, and checks after every
# kill that the file opens with the old password or with the new key (never neither),
# passes the engine's integrity check and holds every row it held. Then lets the move
# finish and checks that only the key opens the file.
# Usage: with_keyring.sh kill_during_rekey.sh BIN_DIR [ROUNDS]
# The victim is hhbj-watch, which moves the file as the client does before it reads it.
set -euo pipefail
bin="$(cd "$1" && pwd)"
rounds="${2:-40}"
password=tqzbmvej19871224
work="$(mktemp -d)"
victim=""
cleanup() {
  [ -n "$victim" ] && kill -9 "$victim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "rekey kill test FAILED: $*" >&2
  exit 1
}
[ -n "${HHBJ_KEYRING_HOME:-}" ] || fail "run it under scripts/with_keyring.sh"

# A file large enough for a move to take a while: about 30,000 rows.
cd "$work"
"$bin/hhbj-mkdb" --no-keyring seed.dat >/dev/null
sqlcipher seed.dat "PRAGMA key='$password';
  WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 30000)
  INSERT INTO word (word, count) SELECT printf('%d-%s', x, hex(randomblob(60))), x FROM n;" >/dev/null
rows=30000
# The key is made once, as the first program to start makes it.
"$bin/hhbj-mkdb" --check seed.dat >/dev/null
key="$(secret-tool lookup application hhbj name hhmd.dat)"
[ ${#key} -eq 64 ] || fail "no key in the keyring"

mkdir run
printf 'service_host=127.0.0.1:1\nversion_host=127.0.0.1:1\n' >run/hhbj.ini

# Which key opens the file: "old", "new" or "none", after an integrity check and a count.
opens_with() {
  local out
  for which in old new; do
    if [ "$which" = old ]; then keying="PRAGMA key='$password';"; else keying="PRAGMA key=\"x'$key'\";"; fi
    out="$(sqlcipher run/hhmd.dat "$keying PRAGMA integrity_check; SELECT count(*) FROM word;" 2>/dev/null || true)"
    if [ "$out" = "ok
$rows" ]; then
      echo "$which"
      return
    fi
  done
  echo none
}

# How long a whole move takes here, to spread the kills over it.
cp seed.dat run/hhmd.dat
start=$(date +%s%N)
(cd run && "$bin/hhbj-watch" >/dev/null 2>&1) || true
took_us=$(( ($(date +%s%N) - start) / 1000 ))
[ "$(opens_with)" = new ] || fail "an undisturbed move did not leave the file with the new key"
echo "an undisturbed move takes $((took_us / 1000)) ms"

old=0 new=0
for ((round = 1; round <= rounds; round++)); do
  rm -f run/hhmd.dat*
  cp seed.dat run/hhmd.dat
  (cd run && exec "$bin/hhbj-watch" >/dev/null 2>&1) &
  victim=$!
  # Anywhere from the start to a little past the usual end.
  delay_us=$(( (RANDOM * 32768 + RANDOM) % (took_us * 11 / 10 + 1) ))
  sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
  kill -9 "$victim" 2>/dev/null || true
  wait "$victim" 2>/dev/null || true
  victim=""
  state="$(opens_with)"
  case "$state" in
    old) old=$((old + 1)) ;;
    new) new=$((new + 1)) ;;
    *) ls -la run >&2; fail "round $round (killed after ${delay_us} µs): the file opens with neither key" ;;
  esac
  # The next start finishes what the killed one began.
  (cd run && "$bin/hhbj-watch" >/dev/null 2>&1) || true
  [ "$(opens_with)" = new ] || fail "round $round: the start after the kill did not finish the move"
  [ ! -e run/hhmd.dat.rekey ] || fail "round $round: the copy was left behind"
done
echo "rekey kill test: $rounds kills, $old left the old key, $new the new one; every file opened and was whole"
