#!/usr/bin/env bash
# Compares our readers and writers with the tools people would use instead, on the same
# files in one run, and prints the ratios of processor time (user + system) and peak
# memory. Each command runs RUNS times (default 3); the smallest figures count, since a
# shared machine only ever adds to them. Run by hand, never from the test suite:
#
#   bench/compare.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR is a build with the benchmarks (the default); the generated files stay in
# WORK_DIR when one is given, so a second run skips making them. ONLY picks some of the
# comparisons, e.g. ONLY="xls xlsx"; out of xls, xlsx, mdb, sheets and write, all by default.
set -euo pipefail

build="$(cd "${1:?usage: bench/compare.sh BUILD_DIR [WORK_DIR]}" && pwd)"
bin="$build/bin"
here="$(cd "$(dirname "$0")" && pwd)"
runs="${RUNS:-3}"
only=" ${ONLY:-xls xlsx mdb sheets write} "
want() { [[ "$only" == *" $1 "* ]]; }
py=/usr/bin/python3

if [ -n "${2:-}" ]; then
    work="$2"
    mkdir -p "$work"
else
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi

# Debian packages the comparison needs beyond the build's own.
need=()
[ -x /usr/bin/time ] || need+=(time)
want mdb && ! command -v mdb-export >/dev/null && need+=(mdbtools)
modules=()
want xls && modules+=(xlrd:python3-xlrd xlwt:python3-xlwt)
want xlsx && modules+=(openpyxl:python3-openpyxl)
for m in "${modules[@]}"; do
    $py -c "import ${m%%:*}" 2>/dev/null || need+=("${m#*:}")
done
if ((${#need[@]})); then
    echo "installing ${need[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
tools=()
{ want xls || want xlsx || want sheets; } && tools+=(vxbook)
want mdb && tools+=(vxmdb bench_jet_write)
want write && tools+=(bench_jet_write bench_workbook)
for tool in "${tools[@]}"; do
    [ -x "$bin/$tool" ] || { echo "missing $bin/$tool: build the project first" >&2; exit 1; }
done

make_file() { # make_file PATH COMMAND...: runs COMMAND unless PATH is already there
    local path="$1"
    shift
    [ -s "$path" ] && return 0
    echo "making $(basename "$path")"
    "$@" || { rm -f "$path"; return 1; }
}
want xls && make_file "$work/65000.xls" $py "$here/make_workbooks.py" xls "$work/65000.xls" 65000
want xlsx && make_file "$work/65000.xlsx" $py "$here/make_workbooks.py" xlsx "$work/65000.xlsx" 65000
want sheets && make_file "$work/500000.xlsx" $py "$here/make_workbooks.py" xlsx "$work/500000.xlsx" 500000
# The Access table is the export benchmark's own output: 100,000 x 10, a unique text key,
# Chinese text and numbers. The export is measured again below.
if want mdb && [ ! -s "$work/100000.mdb" ]; then
    echo "making 100000.mdb"
    VX_BENCH_KEEP="$work/100000.mdb" "$bin/bench_jet_write" 100000 >/dev/null
fi
table="基准"

# measure NAME COMMAND...: the least user+system seconds and the least peak RSS (KB) of
# RUNS runs, stored as cpu[NAME] and rss[NAME]; the output goes to /dev/null.
declare -A cpu rss
measure() {
    local name="$1"
    shift
    local best_cpu="" best_rss="" u s m
    for ((i = 0; i < runs; ++i)); do
        /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
            echo "$name failed:" >&2
            cat "$work/stderr.txt" >&2
            return 1
        }
        read -r u s m <"$work/time.txt"
        best_cpu="$(awk -v u="$u" -v s="$s" -v b="$best_cpu" 'BEGIN { c = u + s; print (b == "" || c < b) ? c : b }')"
        if [ -z "$best_rss" ] || ((m < best_rss)); then best_rss="$m"; fi
    done
    cpu[$name]="$best_cpu"
    rss[$name]="$best_rss"
}

xlrd_all='import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
n = 0
for r in range(s.nrows):
    n += len(s.row_values(r))
print(n)'
openpyxl_all='import sys, openpyxl
b = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for row in b.worksheets[0].iter_rows(values_only=True):
    n += len(row)
print(n)'

echo "measuring (best of $runs runs each)"
if want xls; then
    measure ours_xls "$bin/vxbook" dump "$work/65000.xls" 数据
    measure xlrd_xls $py -c "$xlrd_all" "$work/65000.xls"
fi
if want xlsx; then
    measure ours_xlsx "$bin/vxbook" dump "$work/65000.xlsx" 数据
    measure openpyxl_xlsx $py -c "$openpyxl_all" "$work/65000.xlsx"
fi
want sheets && measure ours_sheets "$bin/vxbook" sheets "$work/500000.xlsx"
if want mdb; then
    measure ours_mdb "$bin/vxmdb" dump "$work/100000.mdb" "$table"
    measure mdbexport_mdb mdb-export "$work/100000.mdb" "$table"
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
line() { # line WORK OURS PEER PEER_NAME
    printf '%-44s ours %6.2f s %7d KB | %-9s %6.2f s %7d KB | %5s x faster, %5s x the memory\n' \
        "$1" "${cpu[$2]}" "${rss[$2]}" "$4" "${cpu[$3]}" "${rss[$3]}" \
        "$(ratio "${cpu[$3]}" "${cpu[$2]}")" "$(ratio "${rss[$2]}" "${rss[$3]}")"
}
echo
echo "== reading (processor time, peak memory)"
want xls && line "read 65,000 x 10 .xls, every cell" ours_xls xlrd_xls xlrd
want xlsx && line "read 65,000 x 10 .xlsx (inline strings)" ours_xlsx openpyxl_xlsx openpyxl
want mdb && line "dump a 100,000-row Access table as CSV" ours_mdb mdbexport_mdb mdb-export
want sheets && printf '%-44s ours %6.2f s %7d KB\n' "list the sheets of a 500,000 x 10 .xlsx" \
    "${cpu[ours_sheets]}" "${rss[ours_sheets]}"
want write || exit 0

echo
echo "== writing"
echo "export 100,000 x 10 into an .mdb (statements and commit, in-process figures):"
"$bin/bench_jet_write" 100000 | sed 's/^/    /'
# The whole process, stopping after the write (no reading back), so its peak is the write's.
measure jet_write "$bin/bench_jet_write" 100000 --no-check
mdb_kb=$(($(stat -c %s "$work/100000.mdb") / 1024))
printf '    whole process: %.2f s, peak %d KB = %s x the written file\n' \
    "${cpu[jet_write]}" "${rss[jet_write]}" "$(ratio "${rss[jet_write]}" "$mdb_kb")"
echo "write 200,000 x 10 .xlsx:"
"$bin/bench_workbook" write 200000 "$work" | sed 's/^/    /'
rm -f "$work/bench_ours.xlsx" "$work/bench_raw.xlsx"
