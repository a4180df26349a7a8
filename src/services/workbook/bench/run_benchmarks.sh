#!/usr/bin/env bash
# Runs the workbook benchmarks by hand. Needs gnumeric's ssconvert to turn the generated
# .xlsx into a BIFF8 .xls, and python3-xlrd for the comparison.
# Usage: run_benchmarks.sh BUILD_DIR
set -euo pipefail
bin="$1/bin/bench_workbook"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bin" make-input "$work/input.xlsx" 65000
ssconvert -T Gnumeric_Excel:excel_biff8 "$work/input.xlsx" "$work/input.xls" 2>/dev/null
echo "== read 65,000 x 10 .xls"
"$bin" read "$work/input.xls"
echo "== read 65,000 x 10 .xlsx"
"$bin" read "$work/input.xlsx"
echo "== write 200,000 x 10 .xlsx"
/usr/bin/time -f "max RSS %M KB" "$bin" write 200000 "$work"
