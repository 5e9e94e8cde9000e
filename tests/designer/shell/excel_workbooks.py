# Workbooks the Excel sheet tests read: written by openpyxl (.xlsx) and
# xlwt (.xls) into the folder given, afresh for each test. Also reads a
# written workbook back: "dump <file>" prints what openpyxl sees as JSON.
import json
import sys

import openpyxl
from openpyxl.styles import Alignment, Border, Font, Side


def write_layout(path):
    book = openpyxl.Workbook()
    ws = book.active
    ws.title = "表一"
    ws["A1"] = "  标题 "
    ws["A1"].font = Font(name="黑体", size=14, bold=True, italic=True, color="FF0000")
    ws.merge_cells("B2:D4")
    ws["B2"] = "合并"
    ws["B2"].alignment = Alignment(horizontal="right", vertical="top")
    ws["E2"] = 12.5  # general: left
    ws["F2"].border = Border(right=Side(style="thick"), bottom=Side(style="double"))
    ws["G2"] = "右邻"
    ws["F3"].border = Border(left=Side(style="dashed"), bottom=Side(style="dotted"))
    ws["F4"] = "很长很长很长很长很长的说明文字"
    ws.merge_cells("G5:H6")  # the last row and column of the used area
    ws.row_dimensions[2].height = 30
    ws.column_dimensions["B"].width = 20
    book.save(path + "/layout.xlsx")

    big = openpyxl.Workbook()
    big.active.title = "大表"
    big.active["A1"] = "x"
    big.active.cell(row=70000, column=3, value="远")
    big.save(path + "/big.xlsx")


def write_xls(path):
    import xlwt

    book = xlwt.Workbook()
    ws = book.add_sheet("甲表")
    bold = xlwt.easyxf("font: name 黑体, height 280, bold on; align: horiz right, vert top")
    ws.write(2, 2, "  项目 ", bold)
    ws.write(2, 3, 12.5)
    ws.write(3, 2, "12.5")
    ws.write(3, 4, "", xlwt.easyxf("borders: bottom thick, left dashed, right dotted"))
    ws.write(4, 4, "", xlwt.easyxf("borders: bottom medium"))
    ws.write(5, 4, "", xlwt.easyxf("borders: top double"))
    ws.write_merge(4, 5, 2, 3, "合并", xlwt.easyxf("align: horiz center"))
    ws.write(9, 5, "尾")
    ws.row(2).height_mismatch = True
    ws.row(2).height = 600
    for col in range(0, 5):
        ws.col(col).width = 3000
    var = book.add_sheet("乙表")
    var.write(0, 0, "名称")
    var.write(0, 1, "金额")
    var.write(1, 0, "小计")
    var.write(2, 0, 3)
    var.write(2, 1, 4)
    book.add_sheet("空表")
    book.save(path + "/import.xls")


def dump(path):
    """One line per sheet, merge, row height and written cell, in GBK."""
    book = openpyxl.load_workbook(path)
    lines = []
    for ws in book.worksheets:
        lines.append("sheet|%s" % ws.title)
        for m in sorted(str(m) for m in ws.merged_cells.ranges):
            lines.append("merge|%s|%s" % (ws.title, m))
        for k, v in sorted(ws.row_dimensions.items()):
            if v.height:
                lines.append("height|%s|%d|%g" % (ws.title, k, v.height))
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and c.has_style is False:
                    continue
                b = c.border
                color = c.font.color.rgb if c.font.color is not None else None
                lines.append("cell|%s|%s|%s|%s|%g|%d|%s|%s|%s|%s" % (
                    ws.title, c.coordinate, "" if c.value is None else c.value,
                    c.font.name, c.font.sz or 0, 1 if c.font.b else 0,
                    color if isinstance(color, str) else "", c.alignment.horizontal,
                    c.alignment.vertical,
                    ",".join(s.style or "-" if s is not None else "-"
                             for s in (b.left, b.top, b.right, b.bottom))))
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("gbk"))


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        write_layout(sys.argv[1])
        write_xls(sys.argv[1])
