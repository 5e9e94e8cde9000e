#!/usr/bin/env python3
"""Reads a task's filter file ("Filter2.sys") from its documented form, as a
stranger would: "<filters>", then per filter "<filter>", the lines name=,
group=, zzexp=, hzexp= (optional) and rpf=, and "</filter>", every line ended
by CR LF, and "</filters>" at the end, GBK text. A value starting with a double quote runs to the next
lone double quote (doubled quotes stand for one, line breaks included).
Prints one line per filter: name, group, zzexp, rpf joined by TAB (UTF-8),
or "error" when the file breaks the form.
"""
import sys

KEYS = ("name", "group", "zzexp", "hzexp", "rpf")


def read_value(text, at):
    """The value starting at `at` and the index after its line."""
    if text.startswith('"', at):
        out = []
        i = at + 1
        while True:
            q = text.find('"', i)
            if q < 0:
                raise ValueError("open quote")
            out.append(text[i:q])
            if text.startswith('"', q + 1):
                out.append('"')
                i = q + 2
                continue
            end = text.find("\r\n", q)
            return "".join(out), (len(text) if end < 0 else end + 2)
    end = text.find("\r\n", at)
    if end < 0:
        raise ValueError("no line end")
    return text[at:end].strip(), end + 2


def main():
    text = open(sys.argv[1], "rb").read().decode("gbk")
    if not text.startswith("<filters>\r\n") or not text.endswith("\r\n</filters>"):
        print("error")
        return
    pos = len("<filters>\r\n")
    current = None
    while pos < len(text) - len("</filters>"):
        end = text.find("\r\n", pos)
        line = text[pos:end]
        if line == "<filter>":
            current = {}
            pos = end + 2
        elif line == "</filter>":
            print("\t".join(current.get(k, "") for k in ("name", "group", "zzexp", "rpf")))
            current = None
            pos = end + 2
        else:
            key, eq, _ = line.partition("=")
            if current is None or not eq or key not in KEYS:
                print("error")
                return
            current[key], pos = read_value(text, pos + len(key) + 1)


try:
    main()
except (ValueError, UnicodeDecodeError):
    print("error")
