#!/usr/bin/env python3
"""Writes a scene of one of three shapes, for the benchmark of the loader.

    scene-shapes.py SHAPE COUNT OUTPUT

- flat: one components set, `Set`, with COUNT components;
- chain: COUNT occurrences, each the only child occurrence of the one before
  (`L1` first);
- tree: occurrences of fan-out 10, as many full levels as make about COUNT
  occurrences beyond the root (`T` the root).

Each is written as it is made, so that a scene of millions of objects takes
no more memory than a line. Prints the name of the node to shade.
"""
import json
import sys

OCCURRENCE = ["QOBIPLMNavOccurrence", "QOBIPLMComponent"]


def entry(out, first, name, fields):
    out.write(("" if first else ",\n") + json.dumps(name) + ": " + json.dumps(fields))


def flat(out, count):
    names = [f"C{i}" for i in range(1, count + 1)]
    entry(out, True, "Set", {"interfaces": ["QOBIPLMComponentsSet"], "components": names})
    for name in names:
        entry(out, False, name, {"interfaces": ["QOBIPLMComponent"]})
    return "Set"


def chain(out, count):
    for level in range(1, count + 1):
        fields = {"interfaces": OCCURRENCE}
        if level < count:
            fields["childOccurrences"] = [f"L{level + 1}"]
        entry(out, level == 1, f"L{level}", fields)
    return "L1"


def tree(out, count):
    levels = max(1, round(len(str(count)) - 1))
    # Names by path: T, T.0 ... T.9, T.0.0 ...; a level after the other.
    level = ["T"]
    first = True
    for depth in range(levels + 1):
        following = [] if depth == levels else [f"{name}.{i}" for name in level for i in range(10)]
        for index, name in enumerate(level):
            fields = {"interfaces": OCCURRENCE}
            if following:
                fields["childOccurrences"] = following[index * 10:index * 10 + 10]
            entry(out, first, name, fields)
            first = False
        level = following
    return "T"


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("flat", "chain", "tree"):
        sys.exit("usage: scene-shapes.py flat|chain|tree COUNT OUTPUT")
    shape, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(path, "w") as out:
        out.write('{"objects": {\n')
        node = globals()[shape](out, count)
        out.write("\n}}\n")
    print(node)


if __name__ == "__main__":
    main()
