"""The roads through the program that several journeys take, as a user takes them: each
clicks, types and waits for the windows it needs."""

import time
from pathlib import Path

import places as P
from xdrive import MESSAGE_TITLE


def pick(j, window, place, origin, steps, what):
    """Selects the item `steps` below the first one of a list box or combo box: a click on
    the first item (or on the combo box, whose list is then shut with Escape, and Home),
    then Down."""
    if place[3] <= 24:  # a combo box
        j.click_control(window, place, origin)
        j.key("Escape", "Home")
    else:
        j.click_control(window, (place[0], place[1], place[2], 18), origin)
    if steps:
        j.key(*(["Down"] * steps))
    j.say(f"picked item {steps + 1} of {what}")


def open_excel_wizard(j, workbook):
    j.at(f"Excel import of {workbook.name}")
    before = j.choose_file(P.EXCEL_IMPORT, workbook, "the Excel import")
    wizard = j.wait_new_window(before, "the Excel import wizard", 60)
    j.check_equal((wizard.w, wizard.h), P.EXCEL_WIZARD_SIZE, "size of the Excel import wizard")
    j.focus(wizard)
    return wizard


def open_access_wizard(j, database, password=None):
    """The Access import up to its wizard; `password` answers the password box."""
    j.at(f"Access import of {database.name}")
    before = j.choose_file(P.ACCESS_IMPORT, database, "the Access import")
    if password is not None:
        j.answer_input(before, "尝试输入数据库的密码：", password, "the password box")
    wizard = j.wait_new_window(before, "the Access import wizard", 60)
    j.check_equal((wizard.w, wizard.h), P.ACCESS_WIZARD_SIZE, "size of the Access import wizard")
    j.focus(wizard)
    return wizard


def close_wizard_and_load(j, wizard, page_one=False):
    j.at("closing the wizard; the load runs")
    origin = P.EXCEL_PAGE if (wizard.w, wizard.h) == P.EXCEL_WIZARD_SIZE else P.ACCESS_PAGE
    j.click_control(wizard, P.CLOSE_PAGE1 if page_one else P.CLOSE_PAGE0, origin)
    j.wait_gone(wizard, "the wizard", 120)


def set_column_types(j, before, titles, numeric):
    """Answers the column type window: unchecks the boxes of the numeric columns (1-based)."""
    window = j.wait_new_window(before, "the column type window", 60)
    j.check_equal((window.w, window.h), P.COLUMN_TYPE_SIZE, "size of the column type window")
    j.focus(window)
    for i in numeric:
        j.click_control(window, P.column_box(i), dx=8)  # on the box, not its caption
    j.say(f"columns {sorted(numeric)} of {len(titles)} marked as numbers")
    j.click_control(window, P.COLUMN_TYPE_CLOSE)
    j.wait_gone(window, "the column type window")


def export_to_access(j, table, titles, numeric, lengths=None):
    """The export into temp.mdb: table name, column types, one length box per text column
    (`lengths` maps a column to the length typed; the others keep the proposed 30).
    Returns the final message."""
    j.at(f"export to Access as {table}")
    lengths = lengths or {}
    before = j.windows()
    j.click_control(j.main, P.EXPORT_TO_ACCESS)
    j.answer_input(before, "表单名你可得输入啊！", table, "the table name box")
    set_column_types(j, before, titles, numeric)
    for i in range(1, len(titles) + 1):
        if i in numeric:
            continue
        box = j.wait_new_window(before, f"the length box of column {i} ({titles[i - 1]})", 30,
                                "数据输入，如果发现该列不是文本格式，单击取消即可！")
        j.focus(box)
        if i in lengths:
            j.key("ctrl+a")
            j.type(str(lengths[i]))
        j.key("Return")
        j.wait_gone(box, "the length box")
    return j.expect_message(before, "that ends the export to Access", 120)


def export_to_excel(j, titles, numeric):
    """The export to a workbook: the workbook is kept in the documents folder, a message
    names it, and the stand-in spreadsheet receives it; returns the workbook received."""
    j.at("export to Excel")
    already = set(j.received.glob("*.xlsx"))
    before = j.windows()
    j.click_control(j.main, P.EXPORT_TO_EXCEL)
    set_column_types(j, before, titles, numeric)
    # Reading the message goes through the clipboard: what the export left there is put
    # back afterwards for the journeys that check it.
    left = j.clipboard()
    text = j.expect_message(before, "that names the exported workbook", 60)
    if left is not None:
        j.set_clipboard(left)
    saved = "工作簿已保存为："
    if not text.startswith(saved):
        j.fail("a message box appeared instead of the workbook: " + repr(text))
    kept = Path(text[len(saved):])
    j.check(kept.is_file() and kept.parent.name == "Vornix 导出",
            f"the message names no workbook in the export folder: {kept}")

    def arrived():
        fresh = set(j.received.glob("*.xlsx")) - already
        return sorted(fresh)[-1] if fresh else None
    book = j.wait_for(arrived, 60, "the stand-in spreadsheet to receive the workbook")
    j.say(f"the spreadsheet received {book.name}")
    return book


def wait_quiet(j, seconds=2.0):
    """Lets the program finish what the last input started (a load, a repaint): waits
    until it has no window but the main one."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not j.only_main_window():
        time.sleep(0.1)
