#!/usr/bin/env python3
"""Reads a task parameter file (Task.Prj) from its documented field table and
prints each field as "name<TAB>value", texts as hex of their GBK bytes, so
that the design program's model can be compared with an outside reading.

Texts end with one NUL; lists are a count byte and that many texts, a count
of 255 splitting the last text at CR LF; integers are 4 bytes and doubles 8,
little-endian. Flags A (bit 7 item 16, bit 6 item 17, bit 5 items 18-19) and
flags B (bit 7 items 21-23, 6 code definitions, 5 rounding, 4 report groups,
3 option text) say which optional items follow. A file that ends inside an
item prints "error<TAB>cut".
"""
import struct
import sys


class Cut(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise Cut()
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def byte(self):
        return self.take(1)[0]

    def int32(self):
        return struct.unpack('<i', self.take(4))[0]

    def double(self):
        return struct.unpack('<d', self.take(8))[0]

    def text(self):
        end = self.data.find(b'\0', self.pos)
        if end < 0:
            raise Cut()
        chunk = self.data[self.pos:end]
        self.pos = end + 1
        return chunk

    def texts(self):
        count = self.byte()
        items = [self.text() for _ in range(count)]
        if count == 255:
            last = items.pop()
            items.extend(last.split(b'\r\n'))
        return items


def hexed(b):
    return b.hex()


def read(data, out):
    r = Reader(data)
    out('signature', hexed(r.text()))
    out('version', repr(r.double()))
    out('valid', r.byte())
    out('name', hexed(r.text()))
    out('title', hexed(r.text()))
    out('codecheck', r.byte())
    out('upcheck', hexed(r.text()))
    out('usercheck', hexed(r.text()))
    out('infosheet', hexed(r.text()))
    out('unitnamecell', hexed(r.text()))
    out('periodtype', r.byte())
    sheets = r.texts()
    out('sheetcount', len(sheets))
    out('sheets', ','.join(hexed(s) for s in sheets))
    out('calcitems', len(r.texts()))
    flags_a = r.byte()
    out('structureformat', flags_a & 7)
    out('structure', ','.join(hexed(s) for s in r.texts()))
    if flags_a & 0x80:
        out('furtherbyte', r.byte())
    if flags_a & 0x40:
        out('national', r.byte())
    flags_b = 0
    if flags_a & 0x20:
        flags_b = r.byte()
        related = r.int32()
        if related < 0:
            raise Cut()
        for _ in range(related):
            r.text(), r.text(), r.text()
        out('related', related)
    out('optionbytes', ','.join(str(r.byte()) for _ in range(4)))
    if flags_b & 0x80:
        out('optionbyte', r.byte())
        out('caption1', hexed(r.text()))
        out('caption2', hexed(r.text()))
    if flags_b & 0x40:
        count = r.int32()
        names = []
        for _ in range(count):
            names.append(hexed(r.text()))
            if r.byte() == 1:
                r.text(), r.text()
        out('codedefs', ','.join(names))
    if flags_b & 0x20:
        out('adjustmagnitude', repr(r.double()))
        out('adjustdecimals', r.byte())
    if flags_b & 0x10:
        count = r.int32()
        for _ in range(count):
            r.text()
            for option in range(4):
                r.text(), r.text(), r.byte(), r.text(), r.text()
                if option >= 2:
                    r.byte()
        out('groups', count)
    if flags_b & 0x08:
        out('optiontext', hexed(r.text()))
    out('tail', hexed(data[r.pos:]))


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    lines = []
    try:
        read(data, lambda k, v: lines.append('%s\t%s' % (k, v)))
    except Cut:
        lines.append('error\tcut')
    sys.stdout.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
