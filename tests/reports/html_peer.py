"""Prints what lxml reads from a page: its title, the number of script
elements, and the text of each table cell (one a line, "td|<text>")."""
import sys

import lxml.html

with open(sys.argv[1], "rb") as f:
    data = f.read()
parser = lxml.html.HTMLParser(encoding="gb18030")
root = lxml.html.document_fromstring(data, parser=parser)
print("title|%s" % root.findtext(".//title"))
print("scripts|%d" % len(root.findall(".//script")))
print("divs|%d" % len(root.findall(".//div")))
for td in root.iter("td"):
    print("td|%s|%s" % (td.text_content().strip().replace("\xa0", "_"), td.get("height")))
