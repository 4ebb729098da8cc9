#!/usr/bin/env python3
"""Tabulates the benchmark figures that scripts/bench collected.

Reads the Google Benchmark JSON of the timed runs (one per mode of the
shade setting) and the instruction counts of the callgrind runs, prints a
Markdown table, one row per case and size, and then each target with
whether it is met.
"""
import json
import sys

NS = 1e9


def load(path):
    with open(path) as f:
        return json.load(f)["benchmarks"]


def aggregates(benchmarks):
    """{run_name: {aggregate_name: entry}} of the aggregates."""
    runs = {}
    for b in benchmarks:
        if b.get("run_type") == "aggregate":
            runs.setdefault(b["run_name"], {})[b["aggregate_name"]] = b
    return runs


def human_bytes(n):
    n = float(n)
    for unit in ("B", "KiB", "MiB"):
        if n < 1024 or unit == "MiB":
            return f"{n:.0f} {unit}" if unit == "B" else f"{n:.1f} {unit}"
        n /= 1024


CASES = [
    ("ShadeOccurrences", "unset", "(a) shade from the root occurrence, documents walked"),
    ("ShadeOccurrences", "set", "(a) shade from the root occurrence, SHADDING_ODT_MODE set"),
    ("ShadeNodes", "unset", "(b) shade from the root node, navigation children"),
    ("FrameRoots", "unset", "(c) root retrieval, frame road, half the candidates fake"),
    ("CopyRoots", "unset", "(d) copy roots, working-area selection"),
]


def main(argv):
    if len(argv) < 4 or len(argv[3:]) % 3:
        sys.exit("usage: figures.py UNSET.json SET.json [MODE NAME INSTRUCTIONS/NODE]...")
    runs = {"unset": aggregates(load(argv[1])), "set": aggregates(load(argv[2]))}
    instructions = {}
    for mode, name, value in zip(argv[3::3], argv[4::3], argv[5::3]):
        instructions[(mode, name)] = float(value)

    print("| case | size | visited nodes | ns/node median | min | max | instructions/node | "
          "platform calls/node | allocations/node | heap beyond outputs | stack |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    shade = {}
    for family, mode, title in CASES:
        names = [n for n in runs[mode] if n.startswith(family + "/")]
        names.sort(key=lambda n: int(n.rsplit(":", 1)[1]))
        for name in names:
            a = runs[mode][name]
            median, low, high = (a[k]["time/node"] * NS for k in ("median", "min", "max"))
            m = a["median"]
            ir = instructions.get((mode, name))
            if family == "ShadeOccurrences":
                shade.setdefault(mode, []).append((name, median, high, ir, m["heap_bytes"]))
            print(f"| {title} | {name.split('/', 1)[1]} | {m['nodes']:,.0f} | {median:.1f} | {low:.1f} | {high:.1f} | "
                  f"{'' if ir is None else f'{ir:,.0f}'} | {m['calls/node']:.2f} | {m['allocs/node']:.3f} | "
                  f"{human_bytes(m['heap_bytes'])} | {human_bytes(m['stack_bytes'])} |")
            title = ""

    print()
    for mode, rows in sorted(shade.items()):
        medians = [r[1] for r in rows]
        irs = [r[3] for r in rows if r[3] is not None]
        worst = max(r[2] for r in rows)
        flat = medians[-1] / medians[0]
        print(f"- (a), SHADDING_ODT_MODE {mode}: median {min(medians):.0f} to {max(medians):.0f} ns per node "
              f"(at most 300: {'met' if max(medians) <= 300 else 'missed'}; slowest repetition {worst:.0f}), "
              f"largest/smallest size {flat:.2f}x (at most 1.3x: {'met' if flat <= 1.3 else 'missed'}), "
              f"{', '.join(f'{v:,.0f}' for v in irs)} instructions per node "
              f"(at most 1,500: {'met' if irs and max(irs) <= 1500 else 'missed'}), "
              f"heap beyond outputs {', '.join(human_bytes(r[4]) for r in rows)} by depth.")


if __name__ == "__main__":
    main(sys.argv)
