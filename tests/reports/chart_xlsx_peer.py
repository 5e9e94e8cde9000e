"""Prints the charts of a workbook as its xml parts hold them, and its
cells as openpyxl reads them, one fact a line.

chart|<part>|<kind>[/<bar direction>]|legend=<pos or none>|title=<text>
series|<part>|<index>|val=<c:f>|cat=<c:f>|tx=<c:f>|points=<colours>|labels=<texts>
cell|<sheet>|<ref>|<value>
sheet|<title>|<chart parts>
"""
import sys
import zipfile

import openpyxl
from lxml import etree

C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"

path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    for name in sorted(n for n in z.namelist() if n.startswith("xl/charts/chart")):
        root = etree.fromstring(z.read(name))
        plot = root.find(".//" + C + "plotArea")
        kinds = [e for e in plot if e.tag.endswith("Chart")]
        kind = etree.QName(kinds[0]).localname
        bar = kinds[0].find(C + "barDir")
        if bar is not None:
            kind += "/" + bar.get("val")
        legend = root.find(".//" + C + "legendPos")
        pos = legend.get("val") if legend is not None else "none"
        title = "".join(t.text or "" for t in root.findall(".//" + C + "title//" + A + "t"))
        print("chart|%s|%s|legend=%s|title=%s" % (name, kind, pos, title))
        for ser in kinds[0].findall(C + "ser"):
            def f(tag):
                e = ser.find(C + tag + "//" + C + "f")
                return e.text if e is not None else ""
            colours = [e.get("val") for e in ser.findall(C + "dPt//" + A + "srgbClr")]
            labels = ["".join(t.text or "" for t in d.findall(".//" + A + "t"))
                      for d in ser.findall(C + "dLbls/" + C + "dLbl")]
            print("series|%s|%s|val=%s|cat=%s|tx=%s|points=%s|labels=%s" % (
                name, ser.find(C + "idx").get("val"), f("val"), f("cat"), f("tx"),
                ",".join(colours), ",".join(labels)))

book = openpyxl.load_workbook(path)
for ws in book.worksheets:
    print("sheet|%s|%d" % (ws.title, len(ws._charts)))
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print("cell|%s|%s|%s" % (ws.title, c.coordinate, c.value))
