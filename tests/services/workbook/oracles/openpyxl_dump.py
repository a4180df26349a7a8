#!/usr/bin/python3
"""Prints what python3-openpyxl reads from an .xlsx file (cached formula results), as JSON.

{"sheets": [{"name", "cells": [[row, col, kind, value, number_format], ...]}]}
or {"error": "..."}. Rows and columns are 0-based; kind is text, number, date, bool or
error; a date is [y, m, d, h, mi, s, ms], with y = 0 for a time of day alone.
"""
import datetime
import json
import sys
import warnings

import openpyxl


def entry(cell):
    v = cell.value
    if v is None:
        return None
    if cell.data_type == "e":
        return ["error", v]
    if isinstance(v, bool):
        return ["bool", v]
    if isinstance(v, (int, float)):
        return ["number", float(v)]
    if isinstance(v, datetime.datetime):
        return ["date", [v.year, v.month, v.day, v.hour, v.minute, v.second, v.microsecond // 1000]]
    if isinstance(v, datetime.date):
        return ["date", [v.year, v.month, v.day, 0, 0, 0, 0]]
    if isinstance(v, datetime.time):
        return ["date", [0, 0, 0, v.hour, v.minute, v.second, v.microsecond // 1000]]
    return ["text", str(v)]


def main(path):
    warnings.simplefilter("ignore")
    try:
        book = openpyxl.load_workbook(path, data_only=True)
    except Exception as e:
        print(json.dumps({"error": "%s: %s" % (type(e).__name__, e)}))
        return
    sheets = []
    for ws in book.worksheets:
        cells = []
        for row in ws.iter_rows():
            for cell in row:
                e = entry(cell)
                if e is not None:
                    cells.append([cell.row - 1, cell.column - 1] + e + [cell.number_format])
        sheets.append({"name": ws.title, "cells": cells})
    print(json.dumps({"sheets": sheets}, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
