"""Writes the workbooks the reader tests read, as other programs write them.

write_workbooks.py <folder>

openpyxl.xlsx  by openpyxl: two sheets, texts, numbers, a boolean, a date,
               an error value
xlwt.xls       by xlwt: two sheets, texts, numbers, a date
hand.xlsx      by hand, as other writers do it: prefixed names ("x:"),
               inline strings, rich runs with a phonetic run, "_x000D_",
               cells and rows without a reference, a cell written twice,
               a sheet found through an absolute target
d1904.xlsx     by hand in the 1904 date system: a date of a built-in
               format, one of a format of its own, a plain number
xlwt1904.xls   by xlwt in the 1904 date system: a date, a number, a
               boolean, a hidden sheet, and 3000 texts, Chinese and plain
               by turns, whose table runs over several records
hand.xls       by hand, a compound file with one BIFF8 stream: a plain
               text cell, formulas keeping a text, a number, a boolean and
               an error, numbers of a row in one record, an error value
mini.xls       the same with its stream in the mini stream
"""
import datetime
import os
import struct
import sys
import zipfile

import openpyxl
import xlwt

folder = sys.argv[1]

book = openpyxl.Workbook()
ws = book.active
ws.title = "资产表"
ws["A1"] = "企业名称"
ws["B2"] = 12.346
ws["C3"] = 440300123456789
ws["D4"] = True
ws["E5"] = datetime.datetime(2004, 5, 6)
ws["F6"] = "  两端空格 "
ws["G7"] = "#DIV/0!"
ws["G7"].data_type = "e"
ws["A10"] = -0.5
second = book.create_sheet("Sheet2")
second["B1"] = "乙"
book.create_sheet("空表")
book.save(os.path.join(folder, "openpyxl.xlsx"))

xb = xlwt.Workbook(encoding="utf-8")
s1 = xb.add_sheet("资产表")
s1.write(0, 0, "企业名称")
s1.write(1, 1, 12.346)
s1.write(2, 2, 440300123456789)
s1.write(4, 4, datetime.datetime(2004, 5, 6), xlwt.easyxf(num_format_str="YYYY-MM-DD"))
s1.write(5, 5, "  两端空格 ")
s1.write(9, 0, -0.5)
s2 = xb.add_sheet("Sheet2")
s2.write(0, 1, "乙")
xb.save(os.path.join(folder, "xlwt.xls"))

main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
pkg_ns = "http://schemas.openxmlformats.org/package/2006/relationships"
with zipfile.ZipFile(os.path.join(folder, "hand.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr("_rels/.rels",
               '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" Target="book/wb.xml"/></Relationships>' % (pkg_ns, rel_ns))
    z.writestr("book/wb.xml",
               '<x:workbook xmlns:x="%s" xmlns:rr="%s"><x:sheets>'
               '<x:sheet name="数据" sheetId="1" rr:id="R1"/>'
               '<x:sheet name="Data" sheetId="2" rr:id="R2"/>'
               '</x:sheets></x:workbook>' % (main_ns, rel_ns))
    z.writestr("book/_rels/wb.xml.rels",
               '<Relationships xmlns="%s">'
               '<Relationship Id="R1" Type="%s/worksheet" Target="sheets/one.xml"/>'
               '<Relationship Id="R2" Type="%s/worksheet" Target="/book/sheets/../sheets/two.xml"/>'
               '<Relationship Id="R3" Type="%s/sharedStrings" Target="strings.xml"/>'
               '</Relationships>' % (pkg_ns, rel_ns, rel_ns, rel_ns))
    z.writestr("book/strings.xml",
               '<x:sst xmlns:x="%s"><x:si><x:t>甲</x:t></x:si>'
               '<x:si><x:r><x:t>红</x:t></x:r><x:r><x:t xml:space="preserve"> 字</x:t></x:r>'
               '<x:rPh sb="0" eb="1"><x:t>hong</x:t></x:rPh></x:si></x:sst>' % main_ns)
    z.writestr("book/sheets/one.xml",
               '<x:worksheet xmlns:x="%s"><x:sheetData>'
               '<x:row r="2"><x:c r="B2" t="s"><x:v>1</x:v></x:c><x:c t="inlineStr"><x:is><x:t>行_x000D_尾</x:t></x:is></x:c>'
               '<x:c><x:v>7</x:v></x:c><x:c r="F2" s="1"/></x:row>'
               '<x:row><x:c t="b"><x:v>0</x:v></x:c><x:c t="str"><x:v>公式</x:v></x:c></x:row>'
               '<x:row r="5"><x:c r="A5"><x:v>1</x:v></x:c><x:c r="A5"><x:v>2</x:v></x:c><x:c r="B5" t="d"><x:v>2004-05-06T12:00:00</x:v></x:c></x:row>'
               '</x:sheetData></x:worksheet>' % main_ns)
    z.writestr("book/sheets/two.xml",
               '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>' % main_ns)

with zipfile.ZipFile(os.path.join(folder, "d1904.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("_rels/.rels",
               '<Relationships xmlns="%s"><Relationship Id="r" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (pkg_ns, rel_ns))
    z.writestr("xl/workbook.xml",
               '<workbook xmlns="%s" xmlns:r="%s"><workbookPr date1904="1"/><sheets><sheet name="S" sheetId="1" r:id="a"/></sheets></workbook>' % (main_ns, rel_ns))
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships xmlns="%s"><Relationship Id="a" Type="%s/worksheet" Target="s.xml"/>'
               '<Relationship Id="b" Type="%s/styles" Target="styles.xml"/></Relationships>' % (pkg_ns, rel_ns, rel_ns))
    z.writestr("xl/styles.xml",
               '<styleSheet xmlns="%s"><numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy&quot;\u5e74&quot;m&quot;\u6708&quot;"/>'
               '<numFmt numFmtId="165" formatCode="[Red]0.00&quot;days&quot;"/></numFmts>'
               '<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>' % main_ns)
    z.writestr("xl/s.xml",
               '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" s="1"><v>36651</v></c>'
               '<c r="B1" s="2"><v>36651</v></c><c r="C1"><v>5</v></c><c r="D1" s="3"><v>5</v></c></row></sheetData></worksheet>' % main_ns)

xb = xlwt.Workbook(encoding="utf-8")
xb.dates_1904 = True
s1 = xb.add_sheet("日期")
s1.write(0, 0, datetime.datetime(2004, 5, 6), xlwt.easyxf(num_format_str="YYYY-MM-DD"))
s1.write(0, 1, 100)
s1.write(0, 2, True)
s2 = xb.add_sheet("字串")
for i in range(3000):
    s2.write(i, 0, "第%d行文字" % i if i % 2 else "row %d" % i)
hidden = xb.add_sheet("隐藏")
hidden.visibility = 1
hidden.write(0, 0, 1.5)
xb.save(os.path.join(folder, "xlwt1904.xls"))


def record(kind, body):
    return struct.pack("<HH", kind, len(body)) + body


def cell(row, col):
    return struct.pack("<HHH", row, col, 0)


def formula(row, col, result):
    return record(0x0006, cell(row, col) + result + struct.pack("<HIH", 0, 0, 0))


def compound(stream, mini=False, name="Workbook"):
    """A version 3 compound file: FAT, directory, then the stream; with
    `mini`, the stream in 64-byte sectors of the mini stream, whose table
    comes before it."""
    size = len(stream)
    if mini:
        stream += b"\0" * (-len(stream) % 64)
        minis = len(stream) // 64
        minifat = [i + 1 for i in range(minis - 1)] + [0xFFFFFFFE]
        stream = struct.pack("<128I", *(minifat + [0xFFFFFFFF] * (128 - minis))) + stream
    else:
        stream += b"\0" * max(0, 4096 - len(stream))
        size = len(stream)
    stream += b"\0" * (-len(stream) % 512)
    count = len(stream) // 512
    fat = [0xFFFFFFFD, 0xFFFFFFFE]
    if mini:
        fat += [0xFFFFFFFE] + [4 + i for i in range(count - 2)] + [0xFFFFFFFE]
    else:
        fat += [3 + i for i in range(count - 1)] + [0xFFFFFFFE]
    fat += [0xFFFFFFFF] * (128 - len(fat))
    head = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
    head += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 10
    head += struct.pack("<IIIIIIIII", 1, 1, 0, 4096, 2 if mini else 0xFFFFFFFE, 1 if mini else 0,
                        0xFFFFFFFE, 0, 0)
    head += struct.pack("<108I", *([0xFFFFFFFF] * 108))

    def entry(name, kind, child, start, size):
        raw = name.encode("utf-16-le") + b"\0\0" if name else b""
        return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1) +
                struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + b"\0" * 36 +
                struct.pack("<II", start, size) + b"\0" * 4)

    if mini:
        root = entry("Root Entry", 5, 1, 3, len(stream) - 512)
    else:
        root = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0)
    directory = (root + entry(name, 2, 0xFFFFFFFF, 0 if mini else 2, size) +
                 entry("", 0, 0xFFFFFFFF, 0, 0) * 2)
    return head + struct.pack("<128I", *fat) + directory + stream


sheet = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0, 0, 0, 0))
sheet += record(0x0204, cell(0, 0) + struct.pack("<HB", 5, 0) + b"plain")
sheet += formula(1, 0, bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF]))
sheet += record(0x0221, b"\0" * 8)  # an array formula's record between the two
text = "公式结果".encode("utf-16-le")
sheet += record(0x0207, struct.pack("<HB", 4, 1) + text)
sheet += formula(1, 1, struct.pack("<d", 2.5))
sheet += formula(1, 2, bytes([1, 0, 1, 0, 0, 0, 0xFF, 0xFF]))
sheet += formula(1, 3, bytes([2, 0, 7, 0, 0, 0, 0xFF, 0xFF]))
sheet += record(0x00BD, struct.pack("<HH", 2, 0) + struct.pack("<HI", 0, (7 << 2) | 2) +
                struct.pack("<HI", 0, (1234 << 2) | 3) + struct.pack("<HI", 0, 0x3FE00000) +
                struct.pack("<H", 2))
sheet += record(0x0205, cell(3, 0) + bytes([0x2A, 1]))
sheet += record(0x0205, cell(3, 1) + bytes([0, 0]))
sheet += record(0x000A, b"")
name = "数据".encode("utf-16-le")
globals_ = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0, 0, 0, 0))
globals_ += record(0x0042, struct.pack("<H", 1200))
sheet_at = len(globals_) + 4 + 8 + len(name) + 4
globals_ += record(0x0085, struct.pack("<IBBBB", sheet_at, 0, 0, 2, 1) + name)
globals_ += record(0x000A, b"")
assert len(globals_) == sheet_at
with open(os.path.join(folder, "hand.xls"), "wb") as f:
    f.write(compound(globals_ + sheet))
with open(os.path.join(folder, "mini.xls"), "wb") as f:
    f.write(compound(globals_ + sheet, mini=True))


# Layouts: layout.xlsx by openpyxl and layout.xls by xlwt, the same sheet
# "表样" in both: merged B2:D4 and F1:G1; in row 6 from A the bottom border
# of each style 1 to 13, red in A6; fonts, alignments and a fill in row 1
# and A2 (A4 a pattern, no fill colour); row 1 30 points, row 3 hidden;
# column A 20, B and C 5.5.
from openpyxl.styles import Alignment, Border, Color, Font, PatternFill, Side

STYLES = ["thin", "medium", "dashed", "dotted", "thick", "double", "hair", "mediumDashed",
          "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"]
book = openpyxl.Workbook()
ws = book.active
ws.title = "表样"
ws.merge_cells("B2:D4")
ws["B2"] = "合并"
ws["B2"].border = Border(left=Side("thick"), top=Side("double"))
ws.merge_cells("F1:G1")
for i, style in enumerate(STYLES):
    c = ws.cell(row=6, column=i + 1, value=i + 1)
    c.border = Border(bottom=Side(style, color="FFFF0000" if i == 0 else None))
ws["A1"] = "标题"
ws["A1"].font = Font(name="黑体", sz=16, b=True, i=True, u="single", strike=True, color="FF0000FF")
ws["B1"] = "主题"
ws["B1"].font = Font(name="宋体", sz=9, color=Color(theme=4))
ws["C1"] = "浅色"
ws["C1"].font = Font(name="宋体", sz=9, color=Color(theme=4, tint=0.4))
ws["C1"].alignment = Alignment(horizontal="center", vertical="top", wrap_text=True)
ws["D1"] = "右"
ws["D1"].alignment = Alignment(horizontal="right", vertical="bottom", text_rotation=45)
ws["E1"] = "顺"
ws["E1"].alignment = Alignment(horizontal="centerContinuous", text_rotation=135)
ws["H1"] = "竖"
ws["H1"].alignment = Alignment(horizontal="justify", vertical="center", text_rotation=255)
ws["A2"] = "黄"
ws["A2"].fill = PatternFill("solid", fgColor="FFFFFF00")
ws["A2"].font = Font(color=Color(indexed=10))
ws["A3"] = "无名"
ws["A3"].font = Font()
ws["A4"] = "点"
ws["A4"].fill = PatternFill("gray125", fgColor="FF00FF00")
ws.row_dimensions[1].height = 30
ws.row_dimensions[3].hidden = True
ws.column_dimensions["A"].width = 20
ws.column_dimensions.group("B", "C", hidden=False)
ws.column_dimensions["B"].width = 5.5
book.save(os.path.join(folder, "layout.xlsx"))

xb = xlwt.Workbook(encoding="utf-8")
xb.set_colour_RGB(0x21, 0x12, 0x34, 0x56)
ws = xb.add_sheet("表样")


def xf(font=None, borders=None, horz=0, vert=2, wrap=0, rota=0, fill=None, pattern=1):
    style = xlwt.XFStyle()
    if font:
        style.font = font
    if borders:
        style.borders = borders
    style.alignment.horz, style.alignment.vert = horz, vert
    style.alignment.wrap, style.alignment.rota = wrap, rota
    if fill is not None:
        style.pattern.pattern = pattern
        style.pattern.pattern_fore_colour = fill
    return style


b = xlwt.Borders()
b.left, b.top = 5, 6
ws.write_merge(1, 3, 1, 3, "合并", xf(borders=b))
ws.write_merge(0, 0, 5, 6, "", xf())
for i in range(13):
    b = xlwt.Borders()
    b.bottom = i + 1
    b.bottom_colour = 0x0A if i == 0 else 0x08
    ws.write(5, i, i + 1, xf(borders=b))
f = xlwt.Font()
f.name, f.height, f.bold, f.italic, f.underline, f.struck_out = "黑体", 320, True, True, 1, True
f.colour_index = 0x0C
ws.write(0, 0, "标题", xf(font=f))
f = xlwt.Font()
f.name, f.height, f.colour_index = "宋体", 180, 0x21
ws.write(0, 1, "调色板", xf(font=f))
ws.write(0, 2, "浅色", xf(horz=2, vert=0, wrap=1))
ws.write(0, 3, "右", xf(horz=3, vert=2, rota=45))
ws.write(0, 4, "顺", xf(horz=6, rota=135))
ws.write(0, 7, "竖", xf(horz=5, vert=1, rota=255))
ws.write(1, 0, "黄", xf(fill=0x0D))
ws.write(3, 0, "点", xf(fill=0x11, pattern=3))
ws.row(0).height = 600
ws.row(0).height_mismatch = True
ws.row(2).hidden = True
ws.col(0).width = 20 * 256
ws.col(1).width = ws.col(2).width = int(5.5 * 256)
xb.save(os.path.join(folder, "layout.xls"))


# Damaged layouts, hand-made BIFF8: a workbook of two fonts and 17 formats
# (the 16th the cell's), a sheet with DIMENSIONS, cells and MERGEDCELLS; each
# file changes one thing.
def layout_book(name, fonts=None, cell_xf=16, xf_font=1, dimensions=(0, 4, 0, 3),
                merges=((0, 1, 0, 1),), palette=None, loop=False, sheet_extra=b""):
    def font(height, fname):
        raw = fname.encode("utf-16-le")
        return record(0x0031, struct.pack("<HHHHHBBBB", height, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) +
                      struct.pack("<BB", len(fname), 1) + raw)

    def xfr(font_index):
        return record(0x00E0, struct.pack("<HHHBBBBIIH", font_index, 0, 0, 0x20, 0, 0, 0,
                                          0x0A0A1111, 0x40, 0x20C0))

    g = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0, 0, 0, 0))
    g += b"".join(font(h, n) for h, n in (fonts or [(200, "Arial"), (240, "楷体")]))
    g += b"".join(xfr(0) for _ in range(16)) + xfr(xf_font)
    if palette is not None:
        g += record(0x0092, struct.pack("<H", palette) + b"\x11\x22\x33\0" * palette)
    name_ = "表".encode("utf-16-le")
    at = len(g) + 4 + 8 + len(name_) + 4
    g += record(0x0085, struct.pack("<IBBBB", at, 0, 0, 1, 1) + name_) + record(0x000A, b"")
    s = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0, 0, 0, 0))
    s += record(0x0200, struct.pack("<IIHHH", *dimensions, 0))
    s += record(0x0204, struct.pack("<HHHHB", 0, 0, cell_xf, 1, 0) + b"x")
    s += record(0x0201, struct.pack("<HHH", 3, 2, 16))
    s += sheet_extra
    s += record(0x00E5, struct.pack("<H", len(merges)) +
                b"".join(struct.pack("<HHHH", *m) for m in merges))
    s += record(0x000A, b"")
    data = compound(g + s)
    if loop:
        fat_at = 512
        data = data[:fat_at + 8] + struct.pack("<I", 2) + data[fat_at + 12:]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


layout_book("lay_good.xls")
layout_book("lay_default_font.xls", fonts=[(200, "Arial"), (0, "")])
layout_book("lay_big.xls", dimensions=(0, 65536, 0, 256))
layout_book("lay_font_past.xls", xf_font=9)
layout_book("lay_font_four.xls", xf_font=4)
layout_book("lay_xf_past.xls", cell_xf=17)
layout_book("lay_merge_past.xls", merges=((2, 5, 0, 1),))
layout_book("lay_dimensions_past.xls", dimensions=(0, 65537, 0, 3))
layout_book("lay_palette_count.xls", palette=60)
layout_book("lay_loop.xls", loop=True)
layout_book("lay_short_row.xls", sheet_extra=record(0x0208, b"\0\0\0\0"))
layout_book("lay_colinfo.xls", sheet_extra=record(0x007D, struct.pack("<HHHHHH", 300, 300, 2560, 15, 0, 0)))


# Damaged .xlsx layouts: layout.xlsx with one part changed.
def changed_xlsx(name, part, old, new):
    with zipfile.ZipFile(os.path.join(folder, "layout.xlsx")) as src, \
            zipfile.ZipFile(os.path.join(folder, name), "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == part:
                assert old.encode() in data, (name, old)
                data = data.replace(old.encode(), new.encode(), 1)
            dst.writestr(item, data)


sheet_part, styles_part = "xl/worksheets/sheet1.xml", "xl/styles.xml"
changed_xlsx("lay_s_past.xlsx", sheet_part, 'r="A1" s="1"', 'r="A1" s="99"')
changed_xlsx("lay_font_past.xlsx", styles_part, 'fontId="1"', 'fontId="99"')
changed_xlsx("lay_merge_past.xlsx", sheet_part, 'ref="F1:G1"', 'ref="F1:Z99"')
changed_xlsx("lay_dimension_bad.xlsx", sheet_part, 'ref="A1:M6"', 'ref="A1:"')
changed_xlsx("lay_big.xlsx", sheet_part, 'ref="A1:M6"', 'ref="A1:XFD1048576"')


# An older workbook, hand-made BIFF5 in the stream "Book": code page 936,
# byte strings in GBK; A1 "项目" in 楷体 12 centred with a red thin left,
# a thin top, a medium right and a thick bottom line; B2 the number 2.5.
def biff5_book():
    def font(height, fname):
        raw = fname.encode("gbk")
        return record(0x0031, struct.pack("<HHHHHBBBB", height, 0, 0x7FFF, 400, 0, 0, 0, 0x86, 0) +
                      struct.pack("<B", len(raw)) + raw)

    def xfr(font_index, horz=0, vert=2, fill=0, lines=0):
        return record(0x00E0, struct.pack("<HHHBBII", font_index, 0, 0, horz | (vert << 4), 0,
                                          fill, lines))

    g = record(0x0809, struct.pack("<HHHH", 0x0500, 0x0005, 0, 0))
    g += record(0x0042, struct.pack("<H", 936))
    g += font(200, "Arial") + font(240, "楷体")
    g += b"".join(xfr(0) for _ in range(16))
    g += xfr(1, horz=2, vert=1, fill=5 << 22, lines=1 | (1 << 3) | (2 << 6) | (10 << 16))
    name_ = "旧表".encode("gbk")
    at = len(g) + 4 + 7 + len(name_) + 4
    g += record(0x0085, struct.pack("<IBBB", at, 0, 0, len(name_)) + name_) + record(0x000A, b"")
    s_ = record(0x0809, struct.pack("<HHHH", 0x0500, 0x0010, 0, 0))
    s_ += record(0x0200, struct.pack("<HHHHH", 0, 2, 0, 2, 0))
    text = "项目".encode("gbk")
    s_ += record(0x0204, struct.pack("<HHHH", 0, 0, 16, len(text)) + text)
    s_ += record(0x0203, struct.pack("<HHHd", 1, 1, 15, 2.5))
    s_ += record(0x000A, b"")
    with open(os.path.join(folder, "biff5.xls"), "wb") as f:
        f.write(compound(g + s_, name="Book"))


biff5_book()
