#!/usr/bin/env bash
# Checks the conventions a reviewer should not have to: every C++ file is formatted with the
# repository's .clang-format, and the message model, the protocol clients and the engine include
# no Qt header (the engine knows nothing of Qt). Prints each offence; exits non-zero on any.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path './build*' -prune -o -path './.cache' -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's#^\./##' | sort)
fi

status=0
unformatted=()
for file in "${sources[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted (clang-format -i FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  status=1
fi

# <QString>, <QtCore/...>, <qglobal.h> and the like.
if qt=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q[A-Za-z]|q[a-z0-9_]+\.h>)' \
          -r --include='*.cpp' --include='*.h' message protocol engine); then
  echo "Qt header under message/, protocol/ or engine/:" >&2
  sed 's/^/  /' <<<"$qt" >&2
  status=1
fi

exit "$status"
