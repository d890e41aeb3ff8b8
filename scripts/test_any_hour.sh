#!/usr/bin/env bash
# Runs the test programs that deal with dates (label "dates") again with the clock set to
# the moments where clock faults show: half a minute after local midnight, a second before
# noon and half a minute before midnight; in UTC, and in New York on the days its clocks
# go forward and back. A test that leans on the hour it runs at fails here on any day.
#   scripts/test_any_hour.sh [BUILD_DIR]
# Needs Debian's faketime. The clock starts at each moment and runs on from there; the
# monotonic clock, which time-outs and event loops wait on, is left alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-${HHBJ_BUILD_DIR:-$root/build}}" && pwd)"
command -v faketime >/dev/null || { echo "test_any_hour: faketime is missing (scripts/setup.sh installs it)" >&2; exit 1; }

runs=(
  "UTC 2026-12-16"
  "America/New_York 2026-03-08"
  "America/New_York 2026-11-01"
)
times=("00:00:30" "11:59:59" "23:59:30")

# at_moment ZONE "YYYY-MM-DD HH:MM:SS" COMMAND...: the command with the clock started there.
at_moment() {
  local zone="$1" moment="$2"
  shift 2
  TZ="$zone" FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "@$moment" "$@"
}

failed=()
cd "$build"
for run in "${runs[@]}"; do
  read -r zone day <<<"$run"
  for time in "${times[@]}"; do
    echo "test_any_hour: $zone $day $time"
    # Of the service's page tests, those about prices over time: the rest, run in full
    # above, asks nothing of the clock, and all of it takes minutes.
    if ! at_moment "$zone" "$day $time" ctest -L dates -E '^service_http_test$' --output-on-failure -j"$(nproc)" \
         >"$build/any-hour.log" 2>&1 \
       || ! GTEST_FILTER='*History*:*Price*:*Lowest*' at_moment "$zone" "$day $time" \
         ctest -R '^service_http_test$' --output-on-failure >>"$build/any-hour.log" 2>&1; then
      cat "$build/any-hour.log"
      failed+=("$zone $day $time")
    fi
  done
done
if ((${#failed[@]})); then
  printf 'test_any_hour: failed at %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "test_any_hour: the date tests pass at every hour tried"
