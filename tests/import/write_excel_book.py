"""Writes a workbook as a clerk's Excel would: openpyxl for .xlsx, xlwt for .xls.

write_excel_book.py <file> <json file>

The JSON maps sheet names, in order, to cells: {"表1": {"B2": 1.5, "C3": "text"}}.
A value {"date": "2004-05-06"} is a date cell.
"""
import datetime
import json
import re
import sys

path = sys.argv[1]
with open(sys.argv[2], encoding="utf-8") as f:
    spec = json.load(f)


def value_of(v):
    if isinstance(v, dict) and "date" in v:
        return datetime.datetime.strptime(v["date"], "%Y-%m-%d")
    return v


def place(ref):
    m = re.fullmatch(r"([A-Z]+)(\d+)", ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return int(m.group(2)) - 1, col - 1


if path.lower().endswith(".xls"):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    dates = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    for name, cells in spec.items():
        sheet = book.add_sheet(name)
        for ref, v in cells.items():
            r, c = place(ref)
            if isinstance(v, dict):
                sheet.write(r, c, value_of(v), dates)
            else:
                sheet.write(r, c, v)
    book.save(path)
else:
    import openpyxl
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, cells in spec.items():
        sheet = book.create_sheet(name)
        for ref, v in cells.items():
            sheet[ref] = value_of(v)
    book.save(path)
