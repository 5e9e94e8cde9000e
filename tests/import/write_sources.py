"""Writes source files of other systems for the import tests, as those
systems would: RSW tables through python3-dbf, GCRS data with their
index as plain bytes, SDMS data files packed with struct.

  write_sources.py rsw <path.dbf> <field specs> <records as JSON>
  write_sources.py ctais <main.dbf> <main records as JSON> <detail records as JSON>
  write_sources.py gcrs <path.DAT> <fields as JSON [[type, width], ...]> <records as JSON>
  write_sources.py sdms <path> <version> <fields as JSON [[name, "C", width] or
                   [name, "N", decimals], ...]> <records as JSON>

The tests hand their texts over in GBK, as the system holds them.
"""
import json
import os
import sys


def gbk_argument(index):
    return os.fsencode(sys.argv[index]).decode('gbk')


def write_rsw(path, specs, records):
    import dbf
    table = dbf.Table(path, specs, codepage='cp936', dbf_type='db3')
    table.open(dbf.READ_WRITE)
    for record in records:
        table.append(tuple(record))
    table.close()


def write_gcrs(path, fields, records):
    data = b''
    for record in records:
        for (kind, width), value in zip(fields, record):
            data += str(value).encode('gbk').ljust(width)[:width]
    with open(path, 'wb') as out:
        out.write(data)
    index = '1 %d 0 %d %s' % (len(records), len(fields),
                              ' '.join('%s,%d' % (k, w) for k, w in fields))
    with open(path.rsplit('.', 1)[0] + '.idx', 'w') as out:
        out.write(index + '\r\n')


def write_sdms(path, version, fields, records):
    import struct
    data = struct.pack('<B95x', version)
    for name, kind, size in fields + [['LINK', 'C', 1]]:
        code = 1 if kind == 'C' else 5
        data += struct.pack('<11sBBBB17x', name.encode('gbk'), code,
                            size - 1 if kind == 'C' else 0, 0,
                            0 if kind == 'C' else size)
    for record in records:
        data += b'\x00' if version == 2 else b''
        for (name, kind, size), value in zip(fields, record):
            if kind == 'C':
                data += struct.pack('<%ds' % size, value.encode('gbk'))
            else:
                data += struct.pack('<i', round(value * 100) if size else value)
        data += b'\xff\xff\xff\xff'
    with open(path, 'wb') as out:
        out.write(data)


if __name__ == '__main__':
    kind, path = sys.argv[1], sys.argv[2]
    if kind == 'ctais':
        write_rsw(path, 'R_SJ_XH C(10); R_ID C(10); R_TJRQ_Z C(8)', json.loads(gbk_argument(3)))
        name = os.path.basename(path)
        detail = os.path.join(os.path.dirname(path), name[0] + 'F' + name[2:])
        write_rsw(detail, 'R_SJ_XH C(10); N1 C(12)', json.loads(gbk_argument(4)))
    elif kind == 'rsw':
        write_rsw(path, gbk_argument(3), json.loads(gbk_argument(4)))
    elif kind == 'sdms':
        write_sdms(path, int(sys.argv[3]), json.loads(gbk_argument(4)),
                   json.loads(gbk_argument(5)))
    else:
        write_gcrs(path, json.loads(gbk_argument(3)), json.loads(gbk_argument(4)))
