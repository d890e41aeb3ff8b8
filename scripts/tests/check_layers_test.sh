#!/usr/bin/env bash
# The layer check on small trees of one file each: every spelling of a sideways or upward
# include fails it, and what runs downwards, stays within a folder or names no folder
# passes.
set -euo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/check_layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# file | include line | expected: ok or bad
cases='
search/a.cpp|#include "views/grid.h"|bad
search/a.cpp|#include <views/grid.h>|bad
search/a.cpp|#include "../views/grid.h"|bad
search/sub/a.cpp|#include "../../views/grid.h"|bad
store/a.cpp|  #  include "settings/app_settings.h"|bad
views/a.cpp|#include "./../shell/main_window.h"|bad
search/tests/a.cpp|#include "views/grid.h"|bad
search/a.cpp|#include "settings/app_settings.h"|ok
search/a.cpp|#include <platform/clock.h>|ok
search/a.cpp|#include "../platform/clock.h"|ok
search/a.cpp|#include "merchant_filter.h"|ok
search/a.cpp|#include "../search/merchant_filter.h"|ok
search/a.cpp|#include <QString>|ok
search/a.cpp|#include <QtCore/QString>|ok
search/tests/a.cpp|#include "testing/loopback_server.h"|ok
shell/a.cpp|#include "views/grid.h"|ok
'
failures=0
n=0
while IFS='|' read -r file line expected; do
    [ -n "$file" ] || continue
    n=$((n + 1))
    tree="$work/$n"
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s\n' "$line" >"$tree/$file"
    if out="$(bash "$check" "$tree" 2>&1)"; then got=ok; else got=bad; fi
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $file with [$line]: expected $expected, got $got: $out"
        failures=$((failures + 1))
    fi
done <<<"$cases"
if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "check_layers_test: every case judged as expected"
