#!/usr/bin/env python3
"""Checks balanced sums written by the balance engine's random test.

Input lines: "case <factor> <decimals>", then "rel <op> <target> <terms...>"
and "cell <name> <source> <balanced>". Every relation must hold exactly on
the balanced texts (decimal arithmetic), every balanced text keeps at most
the case's decimals and lies within a few steps of its own rounding, and the
grand total R->T keeps its own rounding. Prints "ok <cases>" or the faults.
"""
import sys
from decimal import Decimal, ROUND_HALF_UP


def rounded(source, factor, decimals):
    step = Decimal(1).scaleb(-decimals)
    return (Decimal(source) / Decimal(factor)).quantize(step, rounding=ROUND_HALF_UP)


def check(case, faults):
    factor, decimals = case["factor"], case["decimals"]
    step = Decimal(1).scaleb(-decimals)
    values = {}
    for name, source, text in case["cells"]:
        value = Decimal(text)
        values[name] = value
        if value != value.quantize(step):
            faults.append(f"{name}: {text} has more than {decimals} decimals")
        if abs(value - rounded(source, factor, decimals)) > 5 * step:
            faults.append(f"{name}: {text} is far from {source}/{factor}")
    if values["R->T"] != rounded(case["source_t"], factor, decimals):
        faults.append(f"R->T moved: {values['R->T']}")
    for op, target, terms in case["relations"]:
        total = sum((values[t] for t in terms), Decimal(0))
        left = values[target]
        holds = {"=": left == total, ">=": left >= total, "<=": left <= total}[op]
        if not holds:
            faults.append(f"{target} {op} {'+'.join(terms)}: {left} against {total}")


def main(path):
    cases, faults = [], []
    with open(path, encoding="ascii") as lines:
        for line in lines:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "case":
                cases.append({"factor": parts[1], "decimals": int(parts[2]),
                              "relations": [], "cells": []})
            elif parts[0] == "rel":
                cases[-1]["relations"].append((parts[1], parts[2], parts[3:]))
            elif parts[0] == "cell":
                cases[-1]["cells"].append((parts[1], parts[2], parts[3]))
                if parts[1] == "R->T":
                    cases[-1]["source_t"] = parts[2]
    for case in cases:
        check(case, faults)
    if faults:
        print("\n".join(faults))
    else:
        print(f"ok {len(cases)}")


if __name__ == "__main__":
    main(sys.argv[1])
