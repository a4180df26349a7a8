#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what .clang-format makes of it.
# The formatter is pinned to clang-format 14 (Debian 12's), since other versions format
# some constructs differently. With --fix the files are formatted in place instead.
#
#   scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
    echo "$formatter is missing: run scripts/install-deps.sh" >&2
    exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests -name '*.cpp' -o -name '*.h')
if [[ ${1:-} == --fix ]]; then
    "$formatter" -i --style=file "${files[@]}"
    exit 0
fi
differ=()
for f in "${files[@]}"; do
    "$formatter" --style=file "$f" | cmp -s - "$f" || differ+=("$f")
done
if ((${#differ[@]})); then
    echo "Not formatted as .clang-format says (scripts/check-format.sh --fix formats them):"
    printf '  %s\n' "${differ[@]}"
    exit 1
fi
echo "${#files[@]} sources formatted"
