#!/usr/bin/env bash
# Formats our own C++ sources with the repository's .clang-format.
#   tools/format.sh            every tracked .cpp and .h file
#   tools/format.sh FILE...    only these files
#   tools/format.sh --check    lists the files that would change, exits 1 when any would
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is not installed (apt-get install clang-format)" >&2; exit 1; }
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(git ls-files '*.cpp' '*.h'); fi
if [ $check -eq 1 ]; then
  changed=0
  for f in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then echo "$f"; changed=1; fi
  done
  exit $changed
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 50 clang-format -i
