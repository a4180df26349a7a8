#!/usr/bin/env bash
# The check must name two kinds of clash and nothing else:
# - two static libraries that each define vx::parse(const char*, int*, int*), beside inline
#   helpers that both share;
# - a class defined out of line in one library and inline (with another layout) in the
#   other, whose inline members an unoptimised build keeps as weak definitions.
set -euo pipefail
check=$1
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

library() {  # name, source text
    mkdir -p "$work/$1"
    printf '%s\n' "$2" >"$work/$1/$1.cpp"
    "$cxx" -c -O0 "$work/$1/$1.cpp" -o "$work/$1/$1.o"
    ar rcs "$work/$1/lib$1.a" "$work/$1/$1.o"
}

for side in a b; do
    library "$side" "inline int shared_helper(int x) { return x + 1; }
namespace vx { bool parse(const char*, int* first, int* second) {
    *first = shared_helper(1); *second = 2; return true; } }
int only_in_$side() { return shared_helper(2); }"
done
library c "namespace vx { struct Cursor { Cursor(); int shape; }; Cursor::Cursor() : shape(1) {} }
int make_c() { return vx::Cursor().shape; }"
library d "namespace vx { struct Cursor { Cursor() {} bool on = true; }; }
int make_d() { return vx::Cursor().on; }"

if out=$(bash "$check" "$work" 2>&1); then
    echo "the check passed two definitions of one name:"
    echo "$out"
    exit 1
fi
echo "$out"
grep -q 'vx::parse(char const\*, int\*, int\*)' <<<"$out"
grep -q 'vx::Cursor::Cursor()' <<<"$out"
! grep -q 'only_in_\|shared_helper\|make_' <<<"$out"
