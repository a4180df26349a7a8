#!/usr/bin/python3
"""Prints what python3-xlrd reads from an .xls file, as JSON on stdout.

{"sheets": [{"name", "nrows", "ncols", "cells": [[row, col, kind, value], ...]}]}
or {"error": "..."} when xlrd refuses the file. kind is text, number, date, bool or
error; a date's value is [y, m, d, h, mi, s] (from xlrd's own conversion) when the
serial is at least 61, else {"serial": x, "datemode": m}, since xlrd will not convert
serials that fall into the 1900 leap-year gap. A number that xlrd takes for a date but
whose format counts elapsed time ([h]:mm:ss) is kind elapsed, {"serial": x, "format": f}.
"""
import json
import re
import sys

import xlrd


ELAPSED = re.compile(r"\[(h+|m+|s+)\]", re.IGNORECASE)


def format_of(fbook, sheet_index, r, c):
    """The format code of a cell, from a second reading with formatting kept."""
    try:
        sheet = fbook.sheet_by_index(sheet_index)
        return fbook.format_map[fbook.xf_list[sheet.cell_xf_index(r, c)].format_key].format_str
    except Exception:
        return ""


def cell_entry(book, cell, fmt=""):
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
        if ELAPSED.search(fmt):
            return ["elapsed", {"serial": serial, "format": fmt}]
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
    try:
        fbook = xlrd.open_workbook(path, formatting_info=True)
    except Exception:
        fbook = None
    sheets = []
    for index, sheet in enumerate(book.sheets()):
        cells = []
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                fmt = format_of(fbook, index, r, c) if fbook and cell.ctype == xlrd.XL_CELL_DATE else ""
                entry = cell_entry(book, cell, fmt)
                if entry is not None:
                    cells.append([r, c] + entry)
        sheets.append({"name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols, "cells": cells})
    print(json.dumps({"sheets": sheets}, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
