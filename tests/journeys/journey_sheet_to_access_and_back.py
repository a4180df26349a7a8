"""A workbook with a header row of ten titles into the grid through the Excel import wizard,
with a filter and a sort built by clicks; exported into temp.mdb with text and number
columns; that table imported back through the Access import wizard and exported to a new
workbook. Each file is checked cell by cell."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import places as P  # noqa: E402
import roads  # noqa: E402
from xdrive import Journey, csv_rows, number_text  # noqa: E402

TITLES = ["编号", "姓名", "班级", "成绩", "城市", "Email", "备注", "金额", "学校", "Code"]
NUMERIC = [1, 3, 4, 8]  # 编号, 班级, 成绩, 金额
TABLE = "成绩表"


def source_rows():
    surnames, given = "张王李赵刘陈杨黄", "伟芳娜敏静丽强磊"
    rows = []
    for i in range(1, 25):
        score = 40 + (i * 7) % 59 + (0.5 if i % 5 == 0 else 0)
        rows.append([
            i,
            surnames[i % 8] + given[(i * 3) % 8],
            1 + i % 3,
            score,
            ["北京", "上海", "广州", "深圳"][i % 4],
            f"user{i}@example.com",
            f"第{i}号, 住校" if i % 2 else f"走读 {i}",
            i * 12.25,
            ["第一中学", "实验学校", "外国语学校"][i % 3],
            f"A{i:03d}",
        ])
    return rows


def make_workbook(path):
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "学生"
    sheet.append(TITLES)
    for row in source_rows():
        sheet.append(row)
    book.save(path)


def expected_rows():
    """What the filter 成绩 >= 60 and the sort 班级 ASC, 成绩 DESC leave, as texts."""
    kept = [r for r in source_rows() if r[3] >= 60]
    kept.sort(key=lambda r: (r[2], -r[3]))
    return [[number_text(v) if i + 1 in NUMERIC else v for i, v in enumerate(r)] for r in kept]


def same_row(got, want):
    """Text cells equal; number cells equal as numbers (the file may print 61 as 61.0)."""
    if len(got) != len(want):
        return False
    for i, (g, w) in enumerate(zip(got, want)):
        if i + 1 in NUMERIC:
            try:
                if float(g) != float(w):
                    return False
            except ValueError:
                return False
        elif g != w:
            return False
    return True


def check_rows(j, got, want, where):
    j.check_equal(len(got), len(want), f"number of rows in {where}")
    for n, (g, w) in enumerate(zip(got, want), 1):
        if not same_row(g, w):
            j.fail(f"row {n} of {where}:\n    want {w!r}\n    got  {g!r}")


def import_sheet(j, workbook):
    wizard = roads.open_excel_wizard(j, workbook)
    page = P.EXCEL_PAGE
    j.click_control(wizard, P.choice_button(1), page, dx=8)
    proposed = j.read_edit(wizard, P.COUNT_EDIT, page)
    j.check_equal(proposed, "10", "column count the wizard proposes for A1..J1")

    j.at("building the filter and the sort on the condition page")
    j.click_control(wizard, P.NEXT, page)
    group = P.inside(page, P.FILTER_GROUP)
    roads.pick(j, wizard, P.FILTER_FIELD, group, 3, "the filter field (成绩)")
    roads.pick(j, wizard, P.FILTER_OPERATOR, group, 1, "the operator (>=)")
    j.click_control(wizard, P.FILTER_VALUE, group)
    j.type("60")
    j.click_control(wizard, P.ADD_FILTER, group)
    sort = P.inside(page, P.SORT_GROUP)
    roads.pick(j, wizard, P.SORT_FIELD, sort, 2, "the sort field (班级)")
    roads.pick(j, wizard, P.SORT_DIRECTION, sort, 1, "the direction (ASC)")
    j.click_control(wizard, P.ADD_SORT, sort)
    roads.pick(j, wizard, P.SORT_FIELD, sort, 3, "the sort field (成绩)")
    roads.pick(j, wizard, P.SORT_DIRECTION, sort, 0, "the direction (DESC)")
    j.click_control(wizard, P.ADD_SORT, sort)
    j.check_equal(j.read_edit(wizard, P.FILTER_TEXT, group), " where 成绩 >= 60", "filter text")
    j.check_equal(j.read_edit(wizard, P.SORT_TEXT, sort), " ORDER BY 班级 ASC,成绩 DESC",
                  "sort text")
    roads.close_wizard_and_load(j, wizard, page_one=True)


def check_temp_mdb(j, want):
    j.at("reading temp.mdb back")
    mdb = j.app_dir / "temp.mdb"
    tables = j.tool(j.args.vxmdb, "tables", mdb).split()
    j.check(TABLE in tables, f"vxmdb lists no table {TABLE} in temp.mdb: {tables}")
    j.check(TABLE in j.tool("mdb-tables", "-1", mdb).splitlines(),
            f"mdb-tables lists no table {TABLE}")
    columns = [line.split("\t") for line in j.tool(j.args.vxmdb, "columns", mdb, TABLE).splitlines()
               if line and not line.startswith("index")]
    j.check_equal([c[1] for c in columns], TITLES, "field names in temp.mdb")
    kinds = [c[2] for c in columns]
    for i, kind in enumerate(kinds, 1):
        want_kind = ("Single", "Double") if i in NUMERIC else ("Text",)
        j.check(kind in want_kind, f"field {TITLES[i - 1]} is {kind}, want one of {want_kind}")
    j.check_equal(columns[6][3], "100", "size in bytes of 备注, typed as 50 characters")
    j.check_equal(columns[1][3], "60", "size in bytes of 姓名, the proposed 30 characters")
    ours = csv_rows(j.tool(j.args.vxmdb, "dump", mdb, TABLE))
    j.check_equal(ours[0], TITLES, "header of vxmdb dump")
    check_rows(j, ours[1:], want, "temp.mdb read by vxmdb")
    theirs = csv_rows(j.tool("mdb-export", mdb, TABLE))
    j.check_equal(theirs[0], TITLES, "header of mdb-export")
    check_rows(j, theirs[1:], want, "temp.mdb read by mdb-export")


def check_workbook(j, book, want):
    j.at(f"reading the exported workbook {book.name} back")
    import openpyxl
    sheet = openpyxl.load_workbook(book).worksheets[0]
    cells = [[c.value for c in row] for row in sheet.iter_rows()]
    j.check_equal(cells[0], TITLES, "titles in row 1 of the workbook")
    body = cells[1:]
    j.check_equal(len(body), len(want), "rows under the titles in the workbook")
    for n, (got, w) in enumerate(zip(body, want), 2):
        for i, (g, v) in enumerate(zip(got, w), 1):
            if i in NUMERIC:
                ok = isinstance(g, (int, float)) and float(g) == float(v)
            else:
                ok = g == v
            if not ok:
                j.fail(f"cell {chr(64 + i)}{n} of the workbook: want {v!r}, got {g!r}")
        j.check_equal(len(got), len(TITLES), f"cells in row {n} of the workbook")
    for i in range(1, len(TITLES) + 1):
        fmt = sheet.cell(2, i).number_format
        j.check((fmt == "@") == (i not in NUMERIC),
                f"number format of column {TITLES[i - 1]} is {fmt!r}")
    dump = csv_rows(j.tool(j.args.vxbook, "dump", book, "1"))
    j.check_equal(dump[0], TITLES, "titles in the workbook read by vxbook")
    check_rows(j, dump[1:], want, "the workbook read by vxbook")


def journey(j):
    workbook = j.out / "学生名单.xlsx"
    make_workbook(workbook)
    want = expected_rows()
    j.start_program()

    import_sheet(j, workbook)
    message = roads.export_to_access(j, TABLE, TITLES, NUMERIC, lengths={7: 50})
    j.check_equal(message, f"数据已经输入到:{j.app_dir}/temp.mdb中，数据表的名字为：{TABLE}。",
                  "message at the end of the export to Access")
    check_temp_mdb(j, want)

    wizard = roads.open_access_wizard(j, j.app_dir / "temp.mdb")
    j.click_control(wizard, P.choice_button(1), P.ACCESS_PAGE, dx=8)
    j.check_equal(j.read_edit(wizard, P.ACCESS_COUNT_EDIT, P.ACCESS_PAGE), "10",
                  "field count the Access wizard proposes")
    roads.close_wizard_and_load(j, wizard)
    book = roads.export_to_excel(j, TITLES, NUMERIC)
    check_workbook(j, book, want)
    j.close_program()


if __name__ == "__main__":
    Journey("sheet to Access and back").run(journey)
