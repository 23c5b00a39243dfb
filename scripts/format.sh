#!/usr/bin/env bash
# Formats every C and C++ source of the repository with .clang-format.
#   bash scripts/format.sh            rewrite the files in place
#   bash scripts/format.sh --check    change nothing; list the files that differ and fail
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
case "$mode" in ''|--check) ;; *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;; esac
command -v clang-format >/dev/null || bash scripts/install-deps.sh
mapfile -d '' files < <(git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ "$mode" = --check ]; then
  if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
    echo "these files are not formatted (run bash scripts/format.sh):" >&2
    for f in "${files[@]}"; do
      clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
    done
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
else
  clang-format -i "${files[@]}"
fi
