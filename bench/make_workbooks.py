#!/usr/bin/python3
"""Writes the workbooks the comparison reads.

    make_workbooks.py xls   OUT.xls  ROWS   ROWS x 10 BIFF8 sheet (needs python3-xlwt)
    make_workbooks.py xlsx  OUT.xlsx ROWS   the same cells, strings written inline

Both hold one sheet "数据": a title row, then Chinese text in columns 1, 4, 7 and 9, dates in
column 2, date-times in column 5 and numbers elsewhere, the same in both files. The .xlsx is
written by hand (zip + XML) so its strings are inline and nothing else shapes it.
"""

import datetime
import sys
import zipfile

TITLES = ["编号", "姓名", "日期", "金额", "城市", "时间", "数量", "代码", "比率", "备注"]
NAMES = ["张三", "李四", "王五", "赵六", "孙七", "周八", "吴九", "郑十"]
CITIES = ["北京市朝阳区", "上海市浦东新区", "广州市天河区", "深圳市南山区"]
TEXT_COLUMNS = (1, 4, 7, 9)
EPOCH = datetime.datetime(1899, 12, 30)


def text_cell(r, c):
    if c == 1:
        return f"{NAMES[r % 8]}{r}"
    if c == 4:
        return CITIES[r % 4]
    if c == 7:
        return f"NO-{r * 7919 % 1000003}"
    return f"备注 {r} 第{c}列"


def number_cell(r, c):
    """The serial number of a date column, or the plain number of the others."""
    if c == 2:
        return 40000 + r % 5000
    if c == 5:
        return 43000 + r % 3000 + (r % 86400) / 86400.0
    if c == 3:
        return r * 1.25
    if c == 8:
        return r / 7.0
    return r


def write_xls(path, rows):
    import xlwt

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("数据")
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    stamp = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    for c, title in enumerate(TITLES):
        sheet.write(0, c, title)
    for r in range(1, rows + 1):
        row = sheet.row(r)
        for c in range(10):
            if c in TEXT_COLUMNS:
                row.write(c, text_cell(r, c))
            elif c == 2:
                row.write(c, EPOCH + datetime.timedelta(days=number_cell(r, c)), date)
            elif c == 5:
                row.write(c, EPOCH + datetime.timedelta(days=number_cell(r, c)), stamp)
            else:
                row.write(c, number_cell(r, c))
        if r % 1000 == 0:
            sheet.flush_row_data()
    book.save(path)


def column_name(c):
    name = ""
    c += 1
    while c:
        c, rest = divmod(c - 1, 26)
        name = chr(65 + rest) + name
    return name


def escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def sheet_rows(rows):
    letters = [column_name(c) for c in range(10)]
    cells = "".join(
        f'<c r="{letters[c]}1" t="inlineStr"><is><t>{escape(t)}</t></is></c>'
        for c, t in enumerate(TITLES))
    yield f'<row r="1">{cells}</row>'
    for r in range(1, rows + 1):
        parts = [f'<row r="{r + 1}">']
        for c in range(10):
            ref = f"{letters[c]}{r + 1}"
            if c in TEXT_COLUMNS:
                parts.append(f'<c r="{ref}" t="inlineStr"><is><t>{escape(text_cell(r, c))}</t></is></c>')
            else:
                style = ' s="1"' if c == 2 else ' s="2"' if c == 5 else ""
                parts.append(f'<c r="{ref}"{style}><v>{number_cell(r, c)!r}</v></c>')
        parts.append("</row>")
        yield "".join(parts)


def write_xlsx(path, rows):
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    pkg = "http://schemas.openxmlformats.org/package/2006/relationships"
    ct = "http://schemas.openxmlformats.org/package/2006/content-types"
    office = "application/vnd.openxmlformats-officedocument.spreadsheetml"
    parts = {
        "[Content_Types].xml":
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="{ct}">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            f'<Override PartName="/xl/workbook.xml" ContentType="{office}.sheet.main+xml"/>'
            f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{office}.worksheet+xml"/>'
            f'<Override PartName="/xl/styles.xml" ContentType="{office}.styles+xml"/>'
            "</Types>",
        "_rels/.rels":
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{pkg}">'
            f'<Relationship Id="rId1" Type="{rel}/officeDocument" Target="xl/workbook.xml"/>'
            "</Relationships>",
        "xl/workbook.xml":
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook xmlns="{main}" '
            f'xmlns:r="{rel}"><sheets><sheet name="数据" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{pkg}">'
            f'<Relationship Id="rId1" Type="{rel}/worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{rel}/styles" Target="styles.xml"/>'
            "</Relationships>",
        "xl/styles.xml":
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="{main}">'
            '<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/>'
            '<numFmt numFmtId="165" formatCode="yyyy-mm-dd hh:mm:ss"/></numFmts>'
            '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
            '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
            '<borders count="1"><border/></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
            '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
            '<xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
            "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
            "</cellStyles></styleSheet>",
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name, text in parts.items():
            z.writestr(name, text)
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as out:
            out.write(
                f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="{main}">'
                f'<dimension ref="A1:J{rows + 1}"/><sheetData>'.encode())
            batch = []
            for row in sheet_rows(rows):
                batch.append(row)
                if len(batch) == 2000:
                    out.write("".join(batch).encode())
                    batch.clear()
            out.write("".join(batch).encode())
            out.write(b"</sheetData></worksheet>")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("xls", "xlsx"):
        sys.exit(__doc__)
    kind, path, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
    (write_xls if kind == "xls" else write_xlsx)(path, rows)


if __name__ == "__main__":
    main()
