"""A workbook with a password to open: the Excel import asks for it in a masked box; a
wrong one ends the import with its own message; the right one leads to the wizard, and
the rows load and are exported into temp.mdb. A third import of the same file in the same
run asks no more."""

import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import places as P  # noqa: E402
import roads  # noqa: E402
from xdrive import Journey, csv_rows  # noqa: E402

FIXTURE = Path(__file__).resolve().parents[1] / "services/workbook/fixtures/password_cryptoapi.xls"
PASSWORD = "Vx密码9"
PROMPT_TITLE = "输入工作簿的密码："


def type_password(j, before, text, label):
    box = j.wait_new_window(before, "the workbook password box", 30, PROMPT_TITLE)
    j.focus(box)
    j.key("ctrl+a")
    j.type(text)
    j.screenshot(label)
    j.key("Return")
    j.wait_gone(box, "the workbook password box")


def journey(j):
    book = j.out / "有密码的表.xls"
    shutil.copyfile(FIXTURE, book)
    j.start_program()

    j.at("Excel import with a wrong password")
    before = j.choose_file(P.EXCEL_IMPORT, book, "the Excel import")
    type_password(j, before, "vx密码9", "wrong-password-typed")
    text = j.expect_message(before, "about the wrong password")
    j.check_equal(text, f"工作簿[{book}]的密码不对，无法打开这个工作簿。",
                  "message after the wrong password")
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline:
        j.check(j.only_main_window(), f"a window stayed after the failure: {j.windows()}")
        time.sleep(0.2)

    j.at("Excel import with the right password")
    before = j.choose_file(P.EXCEL_IMPORT, book, "the Excel import")
    type_password(j, before, PASSWORD, "password-typed")
    wizard = j.wait_new_window(before, "the Excel import wizard", 60)
    j.check_equal((wizard.w, wizard.h), P.EXCEL_WIZARD_SIZE, "size of the Excel import wizard")
    j.focus(wizard)
    page = P.EXCEL_PAGE
    j.click_control(wizard, P.choice_button(1), page, dx=8)
    j.check_equal(j.read_edit(wizard, P.COUNT_EDIT, page), "5", "column count the wizard proposes")
    j.click_control(wizard, P.COUNT_EDIT, page)
    j.key("ctrl+a")
    j.type("2")
    j.click_control(wizard, P.NEXT, page)
    group = P.inside(page, P.FILTER_GROUP)
    j.click_control(wizard, P.FILTER_TEXT, group)
    j.key("ctrl+a")
    j.type(" where 数量 < 3")
    roads.close_wizard_and_load(j, wizard, page_one=True)
    message = roads.export_to_access(j, "密码表", ["名称", "数量"], [2])
    j.check(message.endswith("数据表的名字为：密码表。"), f"final message of the export: {message!r}")
    rows = csv_rows(j.tool(j.args.vxmdb, "dump", j.app_dir / "temp.mdb", "密码表"))
    j.check_equal(rows, [["名称", "数量"], ["项目001", "1.25"], ["项目002", "2"]],
                  "temp.mdb by vxmdb")

    # The password that opened the file is remembered for the run: the wizard comes
    # straight after the file dialog.
    wizard = roads.open_excel_wizard(j, book)
    j.click_control(wizard, P.choice_button(1), page, dx=8)
    roads.close_wizard_and_load(j, wizard)
    roads.wait_quiet(j)
    j.check(j.only_main_window(), f"a window stayed after the load: {j.windows()}")
    j.close_program()


if __name__ == "__main__":
    Journey("workbook with a password").run(journey)
