#!/usr/bin/env bash
# Our workbook readers against python3-openpyxl (read-only) and python3-xlrd, whole
# processes on the same generated files in one run: CPU time (user + system) and peak
# memory, and the ratios. Run by hand, never from ctest.
#   compare_readers.sh BUILD_DIR        (a build configured with -DVX_BUILD_BENCHMARKS=ON)
# Needs libspreadsheet-writeexcel-perl and libole-storage-lite-perl for the .xls input.
set -euo pipefail
bench="$1/bin/bench_workbook"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bench" make-input "$work/65k.xlsx" 65000          # inline strings, as libxlsxwriter writes
"$bench" make-input "$work/500k.xlsx" 500000
perl "$here/make_xls.pl" "$work/65k.xls" 65000

# "user+sys seconds, max RSS in MB" of one command.
measure() {
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" > "$work/out" 2>/dev/null
    awk '{ printf "%.2f %.1f", $1 + $2, $3 / 1024 }' "$work/time"
}

openpyxl_read='import sys, openpyxl
b = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for ws in b.worksheets:
    for row in ws.iter_rows(values_only=True):
        n += sum(1 for v in row if v is not None)
print(n)'
xlrd_read='import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
n = 0
for s in b.sheets():
    for r in range(s.nrows):
        n += sum(1 for v in s.row_values(r) if v != "")
print(n)'

report() { # label, ours "cpu mb", peer "cpu mb", cells_mb
    read -r oc om <<< "$2"
    read -r pc pm <<< "$3"
    awk -v l="$1" -v oc="$oc" -v om="$om" -v pc="$pc" -v pm="$pm" -v cells="$4" 'BEGIN {
        printf "%-34s ours %6.2f s %7.1f MB | peer %6.2f s %7.1f MB | %5.1fx faster (cpu), ",
               l, oc, om, pc, pm, pc / oc
        printf "memory %.2fx the peer; 1.5 x peer + cells (%.1f MB) = %.1f MB\n", om / pm, cells, 1.5 * pm + cells
    }'
}
cells_mb() { awk '{ printf "%.1f", $6 / 1024 }' "$work/out"; }

ours=$(measure "$bench" read-once "$work/65k.xlsx"); cells=$(cells_mb)
peer=$(measure /usr/bin/python3 -c "$openpyxl_read" "$work/65k.xlsx")
report "65,000 x 10 .xlsx vs openpyxl" "$ours" "$peer" "$cells"

ours=$(measure "$bench" read-once "$work/65k.xls"); cells=$(cells_mb)
peer=$(measure /usr/bin/python3 -c "$xlrd_read" "$work/65k.xls")
report "65,000 x 10 .xls vs xlrd" "$ours" "$peer" "$cells"

list=$(measure "$bench" list "$work/500k.xlsx")
read -r lc lm <<< "$list"
echo "list sheets + header row of 500,000 x 10 .xlsx ($(du -m "$work/500k.xlsx" | cut -f1) MB): $lc s cpu, $lm MB peak"
