"""Writes an xBase table with Debian's python3-dbf, so the tools' tests run
on tables that another program made.

  dbf_fixture.py PATH < JSON

JSON: {"fields": "name C(10); amt N(10,2)", "type": "db3" | "fp" | "vfp",
"records": [[...], ...], "deleted": [record indexes from 0]}. Texts are
written in GBK.
"""
import json
import sys

import dbf


def main(path):
    spec = json.load(sys.stdin)
    table = dbf.Table(path, spec['fields'], dbf_type=spec.get('type', 'db3'),
                      codepage='cp936')
    table.open(dbf.READ_WRITE)
    for values in spec.get('records', []):
        table.append(tuple(values))
    for index in spec.get('deleted', []):
        dbf.delete(table[index])
    table.close()


if __name__ == '__main__':
    main(sys.argv[1])
