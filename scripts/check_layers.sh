#!/usr/bin/env bash
# Fails when an include crosses the client's layers the wrong way. Each folder may include
# itself and the folders listed for it; its tests/ may also include testing/.
#   shell → favourites, search, views, links, history, watch → settings → store, platform
# service/ stands apart and may use only platform's Qt-free text helpers.
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
cd "$root"

lower="settings store platform"
declare -A allowed=(
    [shell]="favourites search views links history watch $lower"
    [favourites]="$lower"
    [search]="$lower"
    [views]="$lower"
    [links]="$lower"
    [history]="$lower"
    [watch]="$lower"
    [settings]="store platform"
    [store]=""
    [platform]=""
    [service]="platform"
    [tools]="watch $lower"
    [testing]="$lower"
    [bench]="shell favourites search views links history watch service testing $lower"
    [fuzz]="platform"
)

bad=0
while IFS= read -r file; do
    from="${file%%/*}"
    [[ -v "allowed[$from]" ]] || continue
    ok=" $from ${allowed[$from]} "
    [[ "$file" == */tests/* ]] && ok+=" testing service "
    while IFS= read -r line; do
        target="$(sed -E 's/^[^"]*"([^"]*)".*/\1/' <<<"${line#*:}")"
        to="${target%%/*}"
        # Includes without a folder are the file's own neighbours.
        [[ "$target" == */* ]] || continue
        [[ -v "allowed[$to]" ]] || continue
        if [[ "$ok" != *" $to "* ]]; then
            echo "layer violation: $file includes $target (${from} may not depend on ${to})"
            bad=1
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp' 2>/dev/null || find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##')

if ((bad)); then
    exit 1
fi
echo "layers: every include runs downwards"
