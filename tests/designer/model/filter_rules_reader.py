#!/usr/bin/env python3
"""Reads the four indicator-name filter rule files of a task folder as a
stranger would: "_Resource/<W>_filter.sys" for W in _Prefix, _sufix, _equal,
_left, GBK text, one rule a line, each line ended by CR LF. Prints
"<W><TAB><rule as UTF-8>" per rule in file order, "<W><TAB>missing" for a
missing file, and "<W><TAB>error" for a file that is not such a text.
"""
import os
import sys

folder = sys.argv[1]
for word in ("_Prefix", "_sufix", "_equal", "_left"):
    path = os.path.join(folder, "_Resource", word + "_filter.sys")
    if not os.path.exists(path):
        print(word + "\tmissing")
        continue
    data = open(path, "rb").read()
    if data and not data.endswith(b"\r\n"):
        print(word + "\terror")
        continue
    try:
        text = data.decode("gbk")
    except UnicodeDecodeError:
        print(word + "\terror")
        continue
    lines = text.split("\r\n")[:-1] if text else []
    if any("\n" in line or "\r" in line for line in lines):
        print(word + "\terror")
        continue
    for line in lines:
        print(word + "\t" + line)
