"""A database with a password: a wrong password ends the Access import with a message and
no wizard; the next import asks again, and with the right one the table is imported and
exported into temp.mdb."""

import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import places as P  # noqa: E402
import roads  # noqa: E402
from xdrive import Journey, csv_rows  # noqa: E402

SKIPPED = 77
PROMPT_TITLE = "尝试输入数据库的密码："


def journey(j):
    fixture = j.shared / "fixtures/mdb/V2000_with-password.mdb"
    database = j.out / "有密码的库.mdb"
    shutil.copyfile(fixture, database)
    j.start_program()

    j.at("Access import with a wrong password")
    before = j.choose_file(P.ACCESS_IMPORT, database, "the Access import")
    j.answer_input(before, PROMPT_TITLE, "Password", "the password box")
    text = j.expect_message(before, "about the database that did not open")
    j.check_equal(text, "你运气不佳，无法使用这个数据库！\n数据库的密码不对，或者这个文件无法打开。",
                  "message after the wrong password")
    # Nothing is left to choose from: no wizard follows the message.
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline:
        j.check(j.only_main_window(), f"a window stayed after the failure: {j.windows()}")
        time.sleep(0.2)

    # The grid is as empty as before: the export finds nothing to write.
    before = j.windows()
    j.click_control(j.main, P.EXPORT_TO_ACCESS)
    j.check_equal(j.expect_message(before, "of the export with an empty grid"),
                  "内容过少，请重新导入数据或设置筛选条件！", "message of the export after the failure")

    wizard = roads.open_access_wizard(j, database, password="password")
    j.at("choosing Table1")
    j.click_control(wizard, P.choice_button(1), P.ACCESS_PAGE, dx=8)
    roads.close_wizard_and_load(j, wizard)
    message = roads.export_to_access(j, "密码库", ["ID", "Data"], [1])
    j.check(message.endswith("数据表的名字为：密码库。"), f"final message of the export: {message!r}")

    j.at("reading temp.mdb back")
    mdb = j.app_dir / "temp.mdb"
    want = [["ID", "Data"], ["1", "One"], ["2", "Two"], ["3", "Three"]]
    j.check_equal(csv_rows(j.tool(j.args.vxmdb, "dump", mdb, "密码库")), want, "temp.mdb by vxmdb")
    j.check_equal(csv_rows(j.tool("mdb-export", mdb, "密码库")), want, "temp.mdb by mdb-export")
    j.close_program()


if __name__ == "__main__":
    j = Journey("database with a password")
    if not (j.shared / "fixtures/mdb/V2000_with-password.mdb").exists():
        print(f"SKIP: no shared fixtures at {j.shared}")
        sys.exit(SKIPPED)
    j.run(journey)
