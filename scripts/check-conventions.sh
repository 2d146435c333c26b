#!/usr/bin/env bash
# Fails when the sources break a rule the project keeps: every C++ file formatted with the
# repository's .clang-format; no Qt header under message/, protocol/ or engine/ (the engine and
# what it builds on run without a toolkit, in the service and the configuration tool); and no
# include that goes up the order of README's Layout table, where each folder may use only the
# folders listed above it (the build enforces that order between libraries by what each one links,
# this check between the folders inside one library).
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
    -h|--help)
        echo "Usage: bash scripts/check-conventions.sh [--help | --version]"
        echo "Fails when a C++ source is not formatted with .clang-format, when a Qt header"
        echo "is included under message/, protocol/ or engine/, or when a source includes a"
        echo "header of a folder that README's Layout table lists after its own."
        exit 0 ;;
    --version)
        # shellcheck source=scripts/project-version.sh
        source scripts/project-version.sh
        print_version check-conventions.sh
        exit 0 ;;
esac

command -v clang-format >/dev/null || { echo "check-conventions: clang-format is missing"; exit 1; }

status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')

# clang-format names each file it would change in its warnings ("FILE:LINE:COL: error: ...").
mapfile -t unformatted < <(clang-format --dry-run --Werror "${sources[@]}" 2>&1 |
    sed -n 's/^\([^: ]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ "${#unformatted[@]}" -gt 0 ]; then
    echo "check-conventions: not formatted (run clang-format -i on them):"
    printf '  %s\n' "${unformatted[@]}"
    status=1
fi

if qt=$(git grep -nE '^\s*#\s*include\s*[<"]Q[A-Za-z]*(/|>|")' -- message protocol engine); then
    echo "check-conventions: Qt header included where the engine must stay free of Qt:"
    echo "$qt" | sed 's/^/  /'
    status=1
fi

# The folders of the Layout table in their order; a row may name several (`ui/common/`, ...).
mapfile -t layers < <(awk '
    /^## Layout/ { inside = 1; next }
    inside && /^## / { exit }
    inside && /^\| `/ {
        split($0, cells, "|")
        cell = cells[2]
        while (match(cell, /`[^`]*\/`/)) {
            print substr(cell, RSTART + 1, RLENGTH - 2)
            cell = substr(cell, RSTART + RLENGTH)
        }
    }' README.md)
if [ "${#layers[@]}" -eq 0 ]; then
    echo "check-conventions: README.md has no Layout table of folders to check the includes by"
    status=1
fi
# Each include is judged by the deepest folder of the table that holds the including file and
# the deepest one that holds the included header; an include inside one folder is always fine.
if upward=$(git grep -nE '^\s*#\s*include\s*"' -- '*.cpp' '*.h' | awk -v list="${layers[*]}" '
    BEGIN { count = split(list, layer, " "); for (i = 1; i <= count; i++) rank[layer[i]] = i }
    function folder(path,    i, best) {
        best = ""
        for (i = 1; i <= count; i++)
            if (index(path, layer[i]) == 1 && length(layer[i]) > length(best)) best = layer[i]
        return best
    }
    {
        split($0, at, ":")
        match($0, /"[^"]*"/)
        header = substr($0, RSTART + 1, RLENGTH - 2)
        from = folder(at[1])
        to = folder(header)
        if (from != "" && to != "" && rank[to] > rank[from])
            printf "  %s:%s: %s (%s comes after %s)\n", at[1], at[2], header, to, from
    }') && [ -n "$upward" ]; then
    echo "check-conventions: includes that go up the order of README's Layout table:"
    echo "$upward"
    status=1
fi

[ "$status" -eq 0 ] &&
    echo "check-conventions: ${#sources[@]} files formatted, no Qt below ui/," \
        "includes in the order of ${#layers[@]} folders"
exit "$status"
