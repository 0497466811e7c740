#!/usr/bin/env bash
# Fails when a C++ file of the repository is not as clang-format (the house
# style in .clang-format) leaves it; prints what it would change.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.cc' '*.hpp')
clang-format --dry-run --Werror "${sources[@]}"
echo "clang-format: ${#sources[@]} files in the house style"
