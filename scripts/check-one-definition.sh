#!/usr/bin/env bash
# Fails when an external symbol is defined in more than one object file of the static
# libraries under DIR (the build folder). A static link takes the first definition it meets
# and says nothing, so two functions of the same name and signature in two libraries would
# give each program whichever its link order reaches first.
#
#   scripts/check-one-definition.sh DIR
set -euo pipefail
dir=${1:?usage: check-one-definition.sh BUILD_DIR}

mapfile -t libs < <(find "$dir" -name '*.a' -not -path '*/_deps/*' | sort)
if ((${#libs[@]} == 0)); then
    echo "no static libraries under $dir" >&2
    exit 2
fi

# Strong definitions only: weak and unique symbols (inline functions, templates, vtables)
# are meant to appear in many objects and are merged by the linker.
clashes=$(
    for lib in "${libs[@]}"; do
        nm -A --defined-only -g "$lib" 2>/dev/null |
            awk -v lib="${lib#"$dir"/}" '
                # archive.a:object.o:address TYPE name
                NF == 3 && $2 ~ /^[TDBRGSC]$/ {
                    n = split($1, part, ":")
                    print $3 "\t" lib "(" part[n - 1] ")"
                }'
    done | sort | awk -F'\t' '
        $1 == prev { if (!shown) print "\n" prev_line; print "  " $0; shown = 1; next }
        { prev = $1; prev_line = $0; shown = 0 }'
)

if [[ -n $clashes ]]; then
    echo "Symbols defined more than once in the project's libraries:"
    echo "$clashes" | c++filt
    exit 1
fi
echo "one definition per name: ${#libs[@]} libraries checked"
