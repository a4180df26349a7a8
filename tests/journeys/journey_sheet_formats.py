"""A CSV file saved in GB18030 and an OpenDocument sheet through the Excel import wizard:
each is offered as its sheets, its header row gives the column count, and what loads is
exported into temp.mdb and read back."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "services/workbook/fixtures/producers"))

import make_ods  # noqa: E402
import places as P  # noqa: E402
import roads  # noqa: E402
from xdrive import Journey, csv_rows  # noqa: E402

TITLES = ["编号", "姓名", "成绩"]
NUMERIC = [1, 3]
ROWS = [[1, "张三", 85.5], [2, "李, 四", 59], [3, "王五", 92]]


def make_csv(path):
    lines = ["编号,姓名,成绩"] + [f'{r[0]},"{r[1]}",{r[2]}' for r in ROWS]
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode("gb18030"))


def make_ods_file(path):
    body = make_ods.row(*[make_ods.s(t) for t in TITLES], make_ods.empty(1021))
    for r in ROWS:
        body += make_ods.row(make_ods.f(r[0]), make_ods.s(r[1]), make_ods.f(r[2]),
                             make_ods.empty(1021))
    body += make_ods.row(make_ods.empty(1024), repeat=1048572)
    content = make_ods.CONTENT.replace(make_ods.TYPES, body)
    make_ods.write(path, content)


def import_and_export(j, path, table):
    wizard = roads.open_excel_wizard(j, path)
    j.click_control(wizard, P.choice_button(1), P.EXCEL_PAGE, dx=8)
    j.check_equal(j.read_edit(wizard, P.COUNT_EDIT, P.EXCEL_PAGE), "3",
                  f"column count the wizard proposes for {path.name}")
    roads.close_wizard_and_load(j, wizard)
    roads.export_to_access(j, table, TITLES, NUMERIC)
    rows = csv_rows(j.tool(j.args.vxmdb, "dump", j.app_dir / "temp.mdb", table))
    j.check_equal(rows[0], TITLES, f"field names of {table}")
    got = [[float(r[0]), r[1], float(r[2])] for r in rows[1:]]
    j.check_equal(got, [[float(r[0]), r[1], float(r[2])] for r in ROWS], f"rows of {table}")


def journey(j):
    csv = j.out / "成绩单.csv"
    ods = j.out / "成绩单.ods"
    make_csv(csv)
    make_ods_file(ods)
    j.start_program()
    import_and_export(j, csv, "文本表")
    import_and_export(j, ods, "开放表")
    j.close_program()


if __name__ == "__main__":
    Journey("CSV and OpenDocument sheets").run(journey)
