#!/usr/bin/env bash
# Fails when a folder includes a header of a folder it may not use. What each
# folder may use is read from DEVELOPERS.md, "Layout": every line there of the
# form
#   - `folder/` ... May use: `other/`, `another/`.
# (or "May use: nothing of ours.", or "May use: any folder."). A folder may be
# a room of another (`wallpaper/x11/`): a file belongs to the deepest folder
# listed that holds it, and an include to the deepest folder listed that
# holds the header. A folder may always include its own headers. Test
# folders (tests/<folder>/) may use their folder, its rooms, what they may
# use, the test folders of those, tests/common/ and themselves. Every
# include of ours names its folder: the one bare include taken is a file's
# own Qt meta object code ("Name.moc" in Name.cpp), which the build makes
# beside it.
# Prints every include it refuses, with its file and line; fails as well
# when it finds no file to check.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

declare -A allowed=()
while IFS= read -r line; do
  folder=$(sed -n 's/^- `\([a-z][a-z0-9/-]*\)\/`.*/\1/p' <<<"$line")
  [ -n "$folder" ] || continue
  uses=$(sed -n 's/.*May use: \(.*\)$/\1/p' <<<"$line")
  [ -n "$uses" ] || { echo "check-layout: DEVELOPERS.md gives no \"May use:\" for $folder/" >&2; exit 1; }
  if [[ "$uses" == "any folder"* ]]; then
    allowed[$folder]="*"
    continue
  fi
  allowed[$folder]=" $folder $( (grep -o '`[a-z][a-z0-9/-]*/`' <<<"$uses" || true) | tr -d '`' | sed 's|/$||' | tr '\n' ' ')"
done < <(sed -n '/^## Layout/,/^## /p' DEVELOPERS.md)
[ ${#allowed[@]} -gt 0 ] || { echo "check-layout: no folders listed in DEVELOPERS.md" >&2; exit 1; }

# The deepest folder listed that holds PATH (a file or a folder), or nothing.
listed_folder() {
  local path=$1 best="" folder
  for folder in "${!allowed[@]}"; do
    if [[ "$path" == "$folder" || "$path" == "$folder"/* ]] && [ ${#folder} -gt ${#best} ]; then best=$folder; fi
  done
  echo "$best"
}

# What a test folder may use: its folder and that folder's rooms, each with
# what it may use, and the test folders of all those.
test_may() {
  local under=$1 may=" tests/common tests/$under " folder used
  for folder in "${!allowed[@]}"; do
    [[ "$folder" == "$under" || "$folder" == "$under"/* ]] || continue
    [ "${allowed[$folder]}" = "*" ] && { echo "*"; return; }
    may+="${allowed[$folder]} "
    for used in ${allowed[$folder]}; do may+="tests/${used%%/*} "; done
  done
  echo "$may"
}

refused=0
checked=0
while IFS= read -r file; do
  top=${file%%/*}
  case "$top" in
    tests)
      rest=${file#tests/}
      under=${rest%%/*}
      where=tests/$under
      [ "$under" = common ] && may=" tests/common " || may=$(test_may "$under")
      [ "$may" = "*" ] && continue
      ;;
    *)
      where=$(listed_folder "$(dirname "$file")")
      [ -n "$where" ] || { echo "check-layout: $file lies in $(dirname "$file")/, which DEVELOPERS.md does not list" >&2; refused=1; continue; }
      may=${allowed[$where]}
      [ "$may" = "*" ] && continue
      ;;
  esac
  checked=$((checked + 1))
  while IFS=: read -r number include; do
    used=$(sed -n 's/^#include "\([^"]*\)\/[^/"]*".*/\1/p' <<<"$include")
    if [ -z "$used" ]; then
      own_moc=$(basename "$file" .cpp).moc
      if [ "$include" != "#include \"$own_moc\"" ]; then
        echo "$file:$number: an include without its folder ($include)" >&2
        refused=1
      fi
      continue
    fi
    case "$used" in
      tests/*) key=tests/$(cut -d/ -f2 <<<"$used") ;;
      *) key=$(listed_folder "$used") ;;
    esac
    if [ -z "$key" ] || [[ "$may" != *" $key "* ]]; then
      echo "$file:$number: $where/ may not use ${key:-$used}/ ($include)" >&2
      refused=1
    fi
  done < <(grep -n '^#include "' "$file" || true)
done < <(git ls-files '*.cpp' '*.h')

[ "$checked" -gt 0 ] || { echo "check-layout: git lists no C++ file here: nothing was checked" >&2; exit 1; }
[ "$refused" -eq 0 ] || exit 1
echo "layout: the includes of $checked files keep to DEVELOPERS.md"
