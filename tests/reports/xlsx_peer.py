"""Prints what openpyxl reads from a workbook, one fact a line.

sheet|<title>
merge|<title>|<range>
row|<title>|<row>|<height in points>
col|<title>|<letter>|<width>|<hidden>
cell|<title>|<ref>|<type>|<value>|<number format>|<font>|<size>|<B/I/U/S>|<l,t,r,b>|<h>,<v>|<diagonal>
"""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
for ws in book.worksheets:
    t = ws.title
    print("sheet|%s" % t)
    for rng in sorted(str(r) for r in ws.merged_cells.ranges):
        print("merge|%s|%s" % (t, rng))
    for r, dim in sorted(ws.row_dimensions.items()):
        if dim.height is not None:
            print("row|%s|%d|%g" % (t, r, dim.height))
    for letter, dim in sorted(ws.column_dimensions.items()):
        print("col|%s|%s|%.2f|%d" % (t, letter, dim.width or 0, 1 if dim.hidden else 0))
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            f, b, a = c.font, c.border, c.alignment
            style = ("B" if f.b else "") + ("I" if f.i else "") + ("U" if f.u else "") + ("S" if f.strike else "")
            diag = ""
            if b.diagonal is not None and b.diagonal.style:
                diag = ("up" if b.diagonalUp else "") + ("down" if b.diagonalDown else "") + ":" + b.diagonal.style
            value = c.value
            if isinstance(value, float) and value.is_integer():
                value = int(value)
            print("cell|%s|%s|%s|%s|%s|%s|%g|%s|%s,%s,%s,%s|%s,%s|%s" % (
                t, c.coordinate, c.data_type, "" if value is None else str(value).replace("\n", "\\n"),
                c.number_format, f.name, f.sz or 0, style,
                b.left.style, b.top.style, b.right.style, b.bottom.style,
                a.horizontal, a.vertical, diag))
