#!/usr/bin/env bash
# Fails when a C++ file of the repository is not as clang-format (the house
# style in .clang-format, in the set-up's pinned major of clang-format) leaves
# it, or when there is no file to check; prints what it would change.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/setup.sh"
cd "$here/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.cc' '*.hpp')
[ ${#sources[@]} -gt 0 ] || { echo "check-format: git lists no C++ file here: nothing was checked" >&2 && exit 1; }
"$CHROMULET_CLANG_FORMAT" --dry-run --Werror "${sources[@]}"
echo "$CHROMULET_CLANG_FORMAT: ${#sources[@]} files in the house style"
