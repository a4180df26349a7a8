#!/usr/bin/env bash
# Two static libraries that each define vx::parse(const char*, int*, int*), one with
# inline helpers that both share: the check must name the clash and nothing else.
set -euo pipefail
check=$1
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b"
for side in a b; do
    cat >"$work/$side/parse.cpp" <<CPP
inline int shared_helper(int x) { return x + 1; }
namespace vx { bool parse(const char*, int* first, int* second) {
    *first = shared_helper(1); *second = 2; return true; } }
int only_in_$side() { return shared_helper(2); }
CPP
    "$cxx" -c -O0 "$work/$side/parse.cpp" -o "$work/$side/parse.o"
    ar rcs "$work/$side/lib$side.a" "$work/$side/parse.o"
done

if out=$(bash "$check" "$work" 2>&1); then
    echo "the check passed two definitions of one function:"
    echo "$out"
    exit 1
fi
echo "$out"
grep -q 'vx::parse(char const\*, int\*, int\*)' <<<"$out"
! grep -q 'only_in_\|shared_helper' <<<"$out"
