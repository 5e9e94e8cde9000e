#!/usr/bin/env python3
"""Checks a variable-length table after a batch rounding balance.

Usage: check_planar_balance.py <before.dbf> <after.dbf> <factor> <decimals>
[--codes=<code column>:<code>=<parent>,...] [--tree=<unit list.dbf>]
<sum column> <term columns...>

Both tables are read with python3-dbf. Each unit's rows (data rows in
record order, then its total row, ISHJ "1") must hold the row relation
sum = terms exactly (when terms are given), every value keeps at most the
decimals and lies within a few steps of its own rounding of the value
before. Without codes a total row must be the sum of the unit's data rows
in every column; with codes each subtotal row (OPTION "1") must be the sum
of the rows whose nearest ancestor code has it, and the total row the sum
of the rows whose ancestors have none. Rows listed from a lower unit's
total row (OPTION "A") sum into nothing. With the unit list, a summary
unit's total row must also be the sum of its direct lower units' totals
(their total row, else the rows they count). Prints "ok <units>" or the
faults.
"""
import sys
from collections import OrderedDict
from decimal import Decimal, ROUND_HALF_UP

import dbf


def read(path, columns, code_column):
    table = dbf.Table(path, codepage='cp936')
    table.open(dbf.READ_ONLY)
    units = OrderedDict()
    for number, record in enumerate(table):
        if dbf.is_deleted(record):
            continue
        key = (record['bbq'].strip(), record['userid'].strip(), record['btype'].strip())
        values = {c: Decimal(f"{(record[c.lower()] or 0):.4f}") for c in columns}
        values['code'] = record[code_column.lower()].strip() if code_column else ''
        values['subtotal'] = record['option'].strip().startswith('1')
        values['listed'] = record['option'].strip().startswith('A')
        units.setdefault(key, []).append((record['ishj'].strip() == '1', number, values))
    table.close()
    for rows in units.values():
        rows.sort(key=lambda row: (row[0], row[1]))
    return units


def lower_units(path):
    """(period, summary code) -> the codes and types of its direct lower units."""
    table = dbf.Table(path, codepage='cp936')
    table.open(dbf.READ_ONLY)
    lower = {}
    for record in table:
        if not dbf.is_deleted(record):
            key = (record['bbq'].strip(), record['upid'].strip())
            lower.setdefault(key, []).append((record['userid'].strip(), record['btype'].strip()))
    table.close()
    return lower


def unit_total(rows, column):
    """A unit's total: its one total row, else the sum of the rows it counts."""
    totals = [values[column] for total, _, values in rows if total]
    if len(totals) == 1:
        return totals[0]
    return sum(values[column] for total, _, values in rows
               if not total and not values['subtotal'] and not values['listed'])


def main():
    before_path, after_path, factor, decimals = sys.argv[1:5]
    rest = sys.argv[5:]
    code_column, parents = None, {}
    if rest and rest[0].startswith('--codes='):
        code_column, pairs = rest[0][len('--codes='):].split(':')
        parents = dict(pair.split('=') for pair in pairs.split(','))
        rest = rest[1:]
    tree = {}
    if rest and rest[0].startswith('--tree='):
        tree = lower_units(rest[0][len('--tree='):])
        rest = rest[1:]
    total_column, terms = rest[0], rest[1:]
    columns = [total_column] + terms
    factor = Decimal(factor)
    step = Decimal(1).scaleb(-int(decimals))
    before = read(before_path, columns, code_column)
    after = read(after_path, columns, code_column)
    faults = []
    for key, rows in after.items():
        sources = before.get(key, [])
        if len(sources) != len(rows):
            faults.append(f"{key}: {len(rows)} rows, {len(sources)} before")
            continue
        data = [values for total, _, values in rows if not total and not values['listed']]
        sums = {}  # the subtotal row's code ('' the total row) -> its rows
        subtotals = {values['code'] for values in data if values['subtotal']}
        for values in data:
            code = values['code'] if code_column else ''
            parent = parents.get(code, '')
            while parent and parent not in subtotals:
                parent = parents.get(parent, '')
            sums.setdefault(parent, []).append(values)
        for k, ((total, _, values), (_, _, source)) in enumerate(zip(rows, sources), 1):
            if terms and values[total_column] != sum(values[t] for t in terms):
                faults.append(f"{key} row {k}: {values}")
            owner = '' if total else (values['code'] if values['subtotal'] else None)
            if owner is not None:
                for c in columns:
                    if values[c] != sum(row[c] for row in sums.get(owner, [])):
                        faults.append(f"{key} {'total' if total else owner} {c}: {values[c]}")
            if total and key[2] == '9' and tree.get(key[:2]):
                for c in columns:
                    lower = sum(unit_total(after.get((key[0], code, btype), []), c)
                                for code, btype in tree[key[:2]])
                    if values[c] != lower:
                        faults.append(f"{key} total {c}: {values[c]}, lower units {lower}")
            for c in columns:
                own = (source[c] / factor).quantize(step, rounding=ROUND_HALF_UP)
                if values[c] != values[c].quantize(step) or abs(values[c] - own) > 5 * step:
                    faults.append(f"{key} row {k} {c}: {values[c]} from {source[c]}")
    print("\n".join(faults) if faults else f"ok {len(after)}")


if __name__ == "__main__":
    main()
