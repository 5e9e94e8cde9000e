#!/usr/bin/env python3
"""Writes XML files as the tax administration's side would, with lxml.

write_taxml.py <case> <path> [args...]
Reading cases: utf8, gbk, gb2312_gbk, cdata, entities, deep, dtd, broken,
foreign_char. Answers: answer <path> <answer.json>, where the description gives
returnCode and taxpayers ({"id": ..., "groups": [["zzsZb", {name: text}]]})
or failed ids.
"""
import json
import sys

from lxml import etree


def save(root, path, encoding):
    with open(path, "wb") as f:
        f.write(etree.tostring(root, xml_declaration=True, encoding=encoding, pretty_print=True))


def simple(path, encoding, text):
    root = etree.Element("taxML")
    etree.SubElement(root, "nsrsbh").text = text
    save(root, path, encoding)


def answer(path, desc):
    inner = etree.Element("taxML")
    if desc.get("returnCode", "000") == "000":
        for payer in desc.get("taxpayers", []):
            node = etree.SubElement(inner, "nsrssxx")
            etree.SubElement(node, "nsrsbh").text = payer["id"]
            for group, values in payer.get("groups", []):
                g = etree.SubElement(node, group)
                for name, text in values.items():
                    etree.SubElement(g, name).text = text
    else:
        for failed in desc.get("failed", []):
            etree.SubElement(inner, "nsrsbh").text = failed
    inner_text = etree.tostring(inner, xml_declaration=True, encoding="UTF-8").decode("utf-8")
    root = etree.Element(desc.get("root", "tiripPackage"))
    if not desc.get("noState"):
        state = etree.SubElement(root, "returnState")
        etree.SubElement(state, "returnCode").text = desc.get("returnCode", "000")
        etree.SubElement(state, "returnMessage").text = "处理成功"
    content = etree.SubElement(etree.SubElement(etree.SubElement(root, "businessContent"),
                                                "subPackage"), "content")
    content.text = etree.CDATA(inner_text)
    save(root, path, desc.get("encoding", "UTF-8"))


def main():
    case, path = sys.argv[1], sys.argv[2]
    if case == "utf8":
        simple(path, "UTF-8", "中文名称&<>\"")
    elif case == "gbk":
        simple(path, "GBK", "镕基金")
    elif case == "gb2312_gbk":
        # GBK characters declared GB2312, as offices write them.
        with open(path, "wb") as f:
            f.write('<?xml version="1.0" encoding="GB2312"?>\n<taxML><nsrsbh>镕基金</nsrsbh></taxML>\n'
                    .encode("gbk"))
    elif case == "cdata":
        root = etree.Element("taxML")
        etree.SubElement(root, "content").text = etree.CDATA("a[b]] <x>[[c")
        save(root, path, "UTF-8")
    elif case == "entities":
        with open(path, "wb") as f:
            f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n'
                    b'<taxML><nsrsbh>A&amp;B&lt;&#x4E2D;&#25991;&gt;</nsrsbh></taxML>\n')
    elif case == "deep":
        root = etree.Element("taxML")
        node = root
        for _ in range(200):
            node = etree.SubElement(node, "g")
        save(root, path, "UTF-8")
    elif case == "dtd":
        with open(path, "wb") as f:
            f.write(b'<?xml version="1.0"?>\n<!DOCTYPE taxML [<!ENTITY x "xxxxxxxx">]>\n'
                    b'<taxML><nsrsbh>&x;</nsrsbh></taxML>\n')
    elif case == "broken":
        with open(path, "wb") as f:
            f.write(b'<?xml version="1.0"?>\n<taxML>\n<nsrsbh>1</nsrsbh>\n<sssq>\n</taxML>\n')
    elif case == "foreign_char":
        simple(path, "UTF-8", "名\U0001F600")
    elif case == "answer":
        answer(path, json.loads(sys.argv[3]))
    else:
        sys.exit("unknown case " + case)


if __name__ == "__main__":
    main()
