#!/usr/bin/env bash
# Fails when the sources break a rule the project keeps: every C++ file formatted with the
# repository's .clang-format, and no Qt header under message/, protocol/ or engine/ (the engine and
# what it builds on run without a toolkit, in the service and the configuration tool).
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
    -h|--help)
        echo "Usage: bash scripts/check-conventions.sh [--help | --version]"
        echo "Fails when a C++ source is not formatted with .clang-format, or when a Qt header"
        echo "is included under message/, protocol/ or engine/."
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

[ "$status" -eq 0 ] && echo "check-conventions: ${#sources[@]} files formatted, no Qt below ui/"
exit "$status"
