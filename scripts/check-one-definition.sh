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

# A strong definition (T, D, B, R, ...) must be the only definition of its name. Weak ones
# (inline functions, templates, vtables) are meant to appear in many objects and are merged
# by the linker, but a weak definition beside a strong one means two different bodies for
# one name (a class defined inline in one header and out of line in another): the linker
# silently takes the strong one for every caller.
clashes=$(
    for lib in "${libs[@]}"; do
        nm -A --defined-only -g "$lib" 2>/dev/null |
            awk -v lib="${lib#"$dir"/}" '
                # archive.a:object.o:address TYPE name
                NF == 3 && $2 ~ /^[TDBRGSCWVu]$/ {
                    n = split($1, part, ":")
                    strength = ($2 ~ /^[WVu]$/) ? "weak" : "strong"
                    print $3 "\t" strength "\t" lib "(" part[n - 1] ")"
                }'
    done | sort | awk -F'\t' '
        function report() {
            if (strong > 1 || (strong == 1 && weak > 0)) printf "%s", "\n" places
        }
        $1 != name { report(); name = $1; strong = 0; weak = 0; places = "" }
        {
            if ($2 == "strong") strong++; else weak++
            places = places $1 "\t" $2 " in " $3 "\n"
        }
        END { report() }'
)

if [[ -n $clashes ]]; then
    echo "Symbols defined more than once in the project's libraries:"
    echo "$clashes" | c++filt
    exit 1
fi
echo "one definition per name: ${#libs[@]} libraries checked"
