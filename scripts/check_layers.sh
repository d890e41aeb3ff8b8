#!/usr/bin/env bash
# Fails when an include crosses the client's layers the wrong way. Each folder may include
# itself and the folders listed for it; its tests/ may also include testing/.
#   shell → favourites, search, views, links, history, watch → settings → store, platform
# service/ stands apart and may use only platform's Qt-free text helpers.
# Every spelling of an include counts: "search/x.h", <search/x.h>, and a path relative to
# the including file such as "../search/x.h".
#   check_layers.sh [ROOT]
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
cd "$root"

# folder:allowed folders (besides itself)
rules="
shell:favourites search views links history watch settings store platform
favourites:settings store platform
search:settings store platform
views:settings store platform
links:settings store platform
history:settings store platform
watch:settings store platform
settings:store platform
store:
platform:
service:platform
tools:watch settings store platform
testing:settings store platform
bench:shell favourites search views links history watch service testing settings store platform
fuzz:platform
"

list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -co --exclude-standard -- '*.h' '*.cpp'
    else
        find . \( -name '*.h' -o -name '*.cpp' \) -not -path './build*' | sed 's#^\./##'
    fi
}

# One pass over every include line: grep finds them, awk judges them.
{ list_files | tr '\n' '\0' | xargs -0 -r grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' || true; } |
awk -v rules="$rules" '
BEGIN {
    n = split(rules, lines, "\n")
    for (i = 1; i <= n; i++) {
        if (lines[i] == "") continue
        split(lines[i], kv, ":")
        known[kv[1]] = 1
        allowed[kv[1]] = " " kv[1] " " kv[2] " "
    }
    bad = 0
}
# "a/b/../c" -> "a/c"; leaves "" for a path that climbs out of the root.
function normalise(path,    parts, m, i, out, k, j, res) {
    m = split(path, parts, "/")
    k = 0
    for (i = 1; i <= m; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (k == 0) return ""; k--; continue }
        out[++k] = parts[i]
    }
    res = ""
    for (j = 1; j <= k; j++) res = res (j > 1 ? "/" : "") out[j]
    return res
}
{
    file = $0; sub(/:.*/, "", file)
    line = substr($0, length(file) + 2)
    if (!match(line, /["<][^">]*[">]/)) next
    target = substr(line, RSTART + 1, RLENGTH - 2)
    from = file; sub(/\/.*/, "", from)
    if (!(from in known)) next
    if (target ~ /^\.\.?\//) {
        dir = file; sub(/\/[^\/]*$/, "", dir)
        target = normalise(dir "/" target)
    }
    # Includes without a folder are the file'"'"'s own neighbours.
    if (index(target, "/") == 0) next
    to = target; sub(/\/.*/, "", to)
    if (!(to in known)) next
    ok = allowed[from]
    if (file ~ /\/tests\//) ok = ok " testing service "
    if (index(ok, " " to " ") == 0) {
        printf "layer violation: %s includes %s (%s may not depend on %s)\n", file, target, from, to
        bad = 1
    }
}
END { exit bad }
' || { status=$?; [ "$status" -eq 1 ] && exit 1; echo "check_layers: the check itself failed ($status)" >&2; exit "$status"; }
echo "layers: every include runs downwards"
