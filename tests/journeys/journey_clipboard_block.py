"""A file that is not a workbook (a message, and the program carries on), then the manual
import of a block put on the clipboard with xclip as spreadsheets write it: cells cut at
TABs, a value holding a TAB and a comma (which spreadsheets put in double quotes), one
with a comma and a line break, one with an apostrophe; the first column made the key.
Exported to a workbook and into temp.mdb, both checked cell by cell, and the clipboard
still holding the block afterwards."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import places as P  # noqa: E402
import roads  # noqa: E402
from xdrive import Journey, csv_rows  # noqa: E402

TITLES = ["名称", "说明", "数量", "产地"]
ROWS = [
    ["苹果", "红色, 很甜", "3", "烟台"],
    ["梨", "it's juicy", "12", "砀山"],
    ["橙子", "", "7.5", "赣南"],
    ["柚子", "含\t制表符, 和\"引号\"", "2", "梅州"],
    ["Kiwi", "绿色，酸\n第二行", "0", "新西兰"],
]
NUMERIC = [3]


def spreadsheet_cell(value):
    """A cell as spreadsheets put it on the clipboard: in double quotes, inner ones doubled,
    when it holds a TAB, a line break or a double quote."""
    if any(c in value for c in '\t\n"'):
        return '"' + value.replace('"', '""') + '"'
    return value


def not_a_workbook(j):
    j.at("Excel import of a file that is not a workbook")
    notes = j.out / "notes.xlsx"
    notes.write_text("这不是工作簿，只是一段文字。\n", encoding="utf-8")
    before = j.choose_file(P.EXCEL_IMPORT, notes, "the Excel import")
    text = j.expect_message(before, "about the file that is not a workbook")
    j.check(text.startswith(f"连接excel表 {notes} 失败！"), f"message for a non-workbook: {text!r}")
    roads.wait_quiet(j)
    j.check(j.only_main_window(), f"a window stayed after the message: {j.windows()}")


def manual_import(j, block):
    j.at("manual import of the clipboard block")
    before = j.windows()
    j.click_control(j.main, P.MANUAL_IMPORT)
    window = j.wait_window("手工导入数据", "the manual import window")
    j.focus(window)
    group = P.MANUAL_GROUP
    j.click_control(window, P.MANUAL_ROWS, group)
    j.key("ctrl+a")
    j.type("20")
    j.click_control(window, P.MANUAL_COLUMNS, group)
    j.key("ctrl+a")
    j.type("6")
    j.click_control(window, P.MANUAL_SET_UP, group)
    j.set_clipboard(block)
    j.click_control(window, P.MANUAL_PASTE, group)
    confirm = j.wait_new_window(before, "the instruction box", 30, "请认真阅读")
    j.focus(confirm)
    j.key("Return")
    j.wait_gone(confirm, "the instruction box")
    j.focus(window)
    # The first column, the names, becomes the key of the table in temp.mdb.
    j.click_control(window, P.MANUAL_KEY_ON, group, dx=6)
    j.click_control(window, P.MANUAL_SET_KEY, group)
    j.click_control(window, P.MANUAL_CLOSE, group)
    j.wait_gone(window, "the manual import window")


def journey(j):
    j.start_program()
    not_a_workbook(j)

    block = "\r\n".join("\t".join(map(spreadsheet_cell, r)) for r in [TITLES] + ROWS) + "\r\n"
    manual_import(j, block)

    book = roads.export_to_excel(j, TITLES, NUMERIC)
    j.at(f"reading the exported workbook {book.name} back")
    import openpyxl
    sheet = openpyxl.load_workbook(book).worksheets[0]
    cells = [[c.value for c in row] for row in sheet.iter_rows()]
    want = [TITLES] + [[(float(v) if i + 1 in NUMERIC else (v or None)) for i, v in enumerate(r)]
                       for r in ROWS]
    got = [[(float(v) if isinstance(v, (int, float)) else v) for v in row] for row in cells]
    j.check_equal(got, want, "cells of the exported workbook")
    j.check_equal(j.clipboard(), block, "the clipboard after the export to Excel")

    message = roads.export_to_access(j, "手工表", TITLES, NUMERIC)
    j.check(message.endswith("数据表的名字为：手工表。"), f"final message of the export: {message!r}")
    j.at("reading temp.mdb back")
    mdb = j.app_dir / "temp.mdb"
    indexes = [line.split("\t") for line in j.tool(j.args.vxmdb, "columns", mdb, "手工表").splitlines()
               if line.startswith("index")]
    j.check(any(ix[2:] == ["名称", "unique"] for ix in indexes),
            f"no unique index on the key column 名称 in temp.mdb: {indexes}")
    rows = csv_rows(j.tool("mdb-export", mdb, "手工表"))
    j.check_equal(rows[0], TITLES, "field names in temp.mdb")
    want = [[r[0], r[1], f"{float(r[2]):g}", r[3]] for r in ROWS]
    got = [[r[0], r[1], f"{float(r[2]):g}" if r[2] else r[2], r[3]] for r in rows[1:]]
    j.check_equal(got, want, "rows of temp.mdb read by mdb-export")
    j.close_program()


if __name__ == "__main__":
    Journey("clipboard block").run(journey)
