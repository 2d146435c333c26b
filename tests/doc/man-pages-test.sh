#!/usr/bin/env bash
# The manual pages as a reader gets them: they render without a warning, every option each
# program's --help names and every key, table and label the configuration reader accepts is in
# its page (so a new option or key fails here until it is documented), the example
# configuration is accepted, and `cmake --install` puts the pages and the example in place.
# Usage: man-pages-test.sh BUILD_DIR SOURCE_DIR VERSION PROGRAM...
set -uo pipefail
build="$1" source="$2" version="$3"
shift 3
programs=("$@")
pages="$build/doc/man"
config_tool=""
for program in "${programs[@]}"; do
  [ "$(basename "$program")" = velquorin-config ] && config_tool="$program"
done
# shellcheck source=/dev/null
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/check-lib.sh"

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT

# The page of a program, and the page of the configuration.
page_of() {
  local found
  found="$(ls "$pages/$1".[0-9] 2>/dev/null | head -n 1)"
  echo "${found:-$pages/$1.missing}"
}
toml_page="$pages/velquorin.toml.5"

# A name as roff writes it: each hyphen as \-.
in_page() {  # in_page PAGE TEXT
  grep -qF -- "${2//-/\\-}" "$1"
}

# Rendering: man-db's warnings and groff's strictest ones, on every page.
command -v man >/dev/null || { echo "FAILED: man is missing (man-db, scripts/install-deps.sh)"; exit 1; }
for page in "$pages"/*.[0-9]; do
  name="$(basename "$page")"
  said="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  check "$name renders without man's warnings${said:+: $said}" test -z "$said"
  said="$(groff -ww -z -man "$page" 2>&1)"
  check "$name renders without groff's warnings${said:+: $said}" test -z "$said"
  check "$name names version $version" grep -q "\"VelquorinMail $version\"" "$page"
done

# Every option and command each program names in its --help.
for program in "${programs[@]}"; do
  name="$(basename "$program")"
  page="$(page_of "$name")"
  check "$name has a page" test -f "$page"
  help="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help 2>&1)"
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    check "$name: $option is in $(basename "$page")" in_page "$page" "$option"
  done
  for command in $(sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' <<<"$help"); do
    check "$name: command $command is in $(basename "$page")" in_page "$page" ".B $command"
  done
done

# Every table and key the configuration reader accepts: it names them all when it meets one it
# does not know. The same for the labels of `type`, `distribution_mode` and `signin`.
cat >"$work/unknown.toml" <<'TOML'
zz_unknown = 1
[connection]
type = "zz_unknown"
smtp_server = "127.0.0.1:25"
zz_unknown = 1
[[mailboxes]]
server = "127.0.0.1:110"
mailbox = "a"
password = "b"
recipient = "A@B.C"
delete_after_download = false
distribution_mode = "zz_unknown"
signin = "zz_unknown"
zz_unknown = 1
[[distribution]]
received_email = "A@B.C"
zz_unknown = 1
[alerts]
zz_unknown = 1
TOML
said="$("$config_tool" check "$work/unknown.toml" 2>&1)"
tables="$(sed -n 's/.*: zz_unknown: unknown key (expected \(.*\))$/\1/p' <<<"$said")"
check "the reader names its tables" test -n "$tables"
for table in ${tables//,/}; do
  check "table $table is in velquorin.toml.5" grep -qE "^\.SH \[{1,2}$table\]{1,2}$" "$toml_page"
done
keys="$(sed -n 's/.*\.zz_unknown: unknown key (expected one of: \(.*\))$/\1/p' <<<"$said")"
check "the reader names the keys of every table" test "$(wc -l <<<"$keys")" -eq 4
for key in $(tr -d , <<<"$keys" | tr ' ' '\n' | sort -u); do
  check "key $key is in velquorin.toml.5" grep -qE "^\.(B|BR) (.* )?$key( |$)" "$toml_page"
done
labels="$(sed -n 's/.*"zz_unknown" is not one of: \(.*\)$/\1/p' <<<"$said")"
check "the reader names the labels of three keys" test "$(wc -l <<<"$labels")" -eq 3
while IFS= read -r label; do
  label="${label# }"
  check "label \"$label\" is in velquorin.toml.5" in_page "$toml_page" "\\(dq$label\\(dq"
done < <(tr ',' '\n' <<<"$labels")

# The example configuration is one the tool accepts.
said="$("$config_tool" check "$source/doc/example/velquorin.toml.example" 2>&1)"
check "the example configuration is valid${said:+: $said}" \
  grep -q "configuration is valid" <<<"$said"

# Installed where man and a reader look.
DESTDIR="$work/root" cmake --install "$build" >"$work/install.out" 2>&1
check "cmake --install succeeds" test $? -eq 0
prefix="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
mandir="$(sed -n 's/^CMAKE_INSTALL_MANDIR:PATH=//p' "$build/CMakeCache.txt")"
datadir="$(sed -n 's/^CMAKE_INSTALL_DATADIR:PATH=//p' "$build/CMakeCache.txt")"
for page in "$pages"/*.[0-9]; do
  name="$(basename "$page")"
  installed="$work/root$prefix/${mandir:-share/man}/man${name##*.}/$name"
  check "$name is installed in man${name##*.}" cmp -s "$page" "$installed"
done
check "the example configuration is installed" \
  test -f "$work/root$prefix/${datadir:-share}/doc/velquorin/velquorin.toml.example"

[ "$failures" -eq 0 ]
