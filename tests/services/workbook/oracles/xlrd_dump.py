#!/usr/bin/python3
"""Prints what python3-xlrd reads from an .xls file, as JSON on stdout.

{"sheets": [{"name", "nrows", "ncols", "cells": [[row, col, kind, value], ...]}]}
or {"error": "..."} when xlrd refuses the file. kind is text, number, date, bool or
error; a date's value is [y, m, d, h, mi, s] (from xlrd's own conversion) when the
serial is at least 61, else {"serial": x, "datemode": m}, since xlrd will not convert
serials that fall into the 1900 leap-year gap.
"""
import json
import sys

import xlrd


def cell_entry(book, cell):
    t = cell.ctype
    if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return None
    if t == xlrd.XL_CELL_TEXT:
        return ["text", cell.value]
    if t == xlrd.XL_CELL_NUMBER:
        return ["number", cell.value]
    if t == xlrd.XL_CELL_BOOLEAN:
        return ["bool", bool(cell.value)]
    if t == xlrd.XL_CELL_ERROR:
        return ["error", xlrd.error_text_from_code.get(cell.value, "#N/A")]
    if t == xlrd.XL_CELL_DATE:
        serial = cell.value
        limit = 61 if book.datemode == 0 else 1
        if serial >= limit and serial < 2958466 - 1462 * book.datemode:
            try:
                return ["date", list(xlrd.xldate_as_tuple(serial, book.datemode))]
            except xlrd.xldate.XLDateError:
                pass
        return ["date", {"serial": serial, "datemode": book.datemode}]
    return ["unknown", repr(cell.value)]


def main(path):
    try:
        book = xlrd.open_workbook(path, on_demand=False)
    except Exception as e:  # xlrd refuses the file: say why
        print(json.dumps({"error": "%s: %s" % (type(e).__name__, e)}))
        return
    sheets = []
    for sheet in book.sheets():
        cells = []
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                entry = cell_entry(book, sheet.cell(r, c))
                if entry is not None:
                    cells.append([r, c] + entry)
        sheets.append({"name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols, "cells": cells})
    print(json.dumps({"sheets": sheets}, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
