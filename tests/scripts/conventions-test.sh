#!/usr/bin/env bash
# The conventions check on a small checkout of its own: a README whose Layout table lists a few
# folders, and sources that include across them. An include down the table passes; one that goes
# up it fails, named with its file, its line and the two folders. Usage: conventions-test.sh
# PATH/TO/CHECKOUT
set -uo pipefail
checkout="$1"
# shellcheck source=/dev/null
source "$(dirname "${BASH_SOURCE[0]}")/check-lib.sh"

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
root="$work/checkout"
mkdir -p "$root/scripts" "$root/base" "$root/engine/low" "$root/engine/high" "$root/tools"
cp "$checkout/scripts/check-conventions.sh" "$checkout/scripts/project-version.sh" "$root/scripts/"
cp "$checkout/.clang-format" "$root/"
cat >"$root/README.md" <<'MD'
# A checkout

## Layout

| folder | what it holds |
|---|---|
| `base/` | the bottom |
| `engine/low/`, `engine/high/` | two folders of one row, in this order |
| `tools/` | the top |

## Next
| `unlisted/` | a table outside the Layout section counts for nothing |
MD
printf '#pragma once\n' >"$root/base/Base.h"
printf '#pragma once\n\n#include "base/Base.h"\n' >"$root/engine/low/Low.h"
printf '#pragma once\n\n#include "engine/low/Low.h"\n' >"$root/engine/high/High.h"
printf '#include "tools/Tool.h"\n\n#include "engine/high/High.h"\n' >"$root/tools/Tool.cpp"
printf '#pragma once\n' >"$root/tools/Tool.h"

run() { (cd "$root" && git add -A >/dev/null && bash scripts/check-conventions.sh 2>&1); }
(cd "$root" && git init -q . && git config user.email t@t && git config user.name t)

said="$(run)"
check "includes down the table pass: $said" grep -q "includes in the order of 4 folders" <<<"$said"

printf '#pragma once\n\n#include "base/Base.h"\n#include "engine/high/High.h"\n' \
  >"$root/engine/low/Low.h"
said="$(run)"
status=$?
check "an include up the table fails" test "$status" -ne 0
check "it names the file, the line and the folders: $said" grep -qF \
  "engine/low/Low.h:4: engine/high/High.h (engine/high/ comes after engine/low/)" <<<"$said"
check "the include down the table in the same file is not named" \
  bash -c '! grep -q "Low.h:3" <<<"$1"' _ "$said"

printf '#pragma once\n\n#include "base/Base.h"\n' >"$root/engine/low/Low.h"
printf '#include "tools/Tool.h"\n' >"$root/base/Base.cpp"
said="$(run)"
check "a source includes from the top of the table into the bottom: fails" \
  grep -qF "base/Base.cpp:1: tools/Tool.h (tools/ comes after base/)" <<<"$said"

[ "$failures" -eq 0 ]
