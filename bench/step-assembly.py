#!/usr/bin/env python3
"""Writes the description of the generated assembly of the STEP read benchmark.

A plant of machines, four levels of assemblies above the parts: machines
made of modules, modules of units, units of parts; standard parts (bolts,
nuts, washers, pins) are used at every level. Every assembly of a level is
used several times by the level above, so that the file holds about 18,000
usages and its structure about 170,000 occurrences. Each assembly brings
parts of its own, about one distinct part for every three usages, as the
STEP files of other systems have them; a part is a plate, block, shaft,
flange, bracket, nut or housing of its own sizes and holes, a few kB to tens
of kB of STEP text. The same arguments give the same description.

qob-make-step writes the file (scripts/bench does, into the build folder).
"""
import argparse
import math
import json
import random
import sys


def hole(rng, x, y, depth, radius=None):
    return {"cylinder": [radius or rng.choice([2.2, 3.3, 4.5, 5.5]), depth], "at": [x, y, 0]}


def plate(rng):
    x, y, z = rng.uniform(30, 200), rng.uniform(20, 120), rng.uniform(3, 12)
    n = rng.randint(0, 6)
    return {"box": [round(x, 1), round(y, 1), round(z, 1)],
            "cut": [hole(rng, round(x * (i + 1) / (n + 1), 1), round(y / 2, 1), round(z, 1)) for i in range(n)]}


def block(rng):
    x, y, z = rng.uniform(20, 80), rng.uniform(20, 80), rng.uniform(10, 50)
    n = rng.randint(0, 3)
    return {"box": [round(x, 1), round(y, 1), round(z, 1)], "fillet": rng.choice([0.5, 1, 1.5]),
            "cut": [hole(rng, round(x * (i + 1) / (n + 1), 1), round(y / 2, 1), round(z, 1), 2.5) for i in range(n)]}


def shaft(rng):
    r, h = rng.uniform(3, 20), rng.uniform(20, 300)
    part = {"cylinder": [round(r, 1), round(h, 1)], "chamfer": round(min(1.0, r / 4), 2)}
    if rng.random() < 0.5:
        part["cut"] = [{"cylinder": [round(r / 3, 2), round(4 * r, 1)], "at": [round(-2 * r, 1), 0, round(h / 2, 1)],
                        "axis": [1, 0, 0]}]
    return part


def flange(rng):
    r, h = rng.uniform(15, 60), rng.uniform(3, 15)
    n = rng.randint(3, 8)
    holes = [{"cylinder": [round(r / 5, 1), round(h, 1)]}]
    for i in range(n):
        a = 2 * math.pi * i / n
        holes.append({"cylinder": [round(r / 12, 2), round(h, 1)],
                      "at": [round(0.75 * r * math.cos(a), 2), round(0.75 * r * math.sin(a), 2), 0]})
    return {"cylinder": [round(r, 1), round(h, 1)], "cut": holes}


def bracket(rng):
    x, y, t = rng.uniform(20, 80), rng.uniform(15, 60), rng.uniform(2, 6)
    h = rng.uniform(15, 60)
    return {"box": [round(x, 1), round(y, 1), round(t, 1)], "add": [{"box": [round(t, 1), round(y, 1), round(h, 1)]}],
            "cut": [hole(rng, round(x * 0.6, 1), round(y / 2, 1), round(t, 1), 2.2),
                    {"cylinder": [2.2, round(t, 1)], "at": [0, round(y / 2, 1), round(h * 0.7, 1)], "axis": [1, 0, 0]}]}


def nut(rng):
    r = rng.uniform(4, 20)
    return {"prism": [6, round(r, 2), round(r * 0.8, 2)], "chamfer": round(r / 12, 2),
            "cut": [{"cylinder": [round(r / 2, 2), round(r * 0.8, 2)]}]}


def housing(rng):
    x, y, z = rng.uniform(60, 200), rng.uniform(40, 150), rng.uniform(30, 100)
    w = rng.uniform(3, 8)
    return {"box": [round(x, 1), round(y, 1), round(z, 1)], "fillet": round(rng.uniform(1, 3), 1),
            "cut": [{"box": [round(x - 2 * w, 1), round(y - 2 * w, 1), round(z, 1)], "at": [round(w, 1), round(w, 1), round(w, 1)]},
                    {"cylinder": [round(min(x, z) / 6, 1), round(w + 2, 1)], "at": [round(x / 2, 1), -1, round(z / 2, 1)],
                     "axis": [0, 1, 0]}]}


def casting(rng):
    x, y, z = rng.uniform(80, 250), rng.uniform(60, 200), rng.uniform(30, 80)
    n = rng.randint(2, 4)
    bosses = [{"cylinder": [round(z / 4, 1), round(z / 2, 1)], "at": [round(x * (i + 1) / (n + 1), 1), round(y / 2, 1), round(z, 1)]}
              for i in range(n)]
    bores = [{"cylinder": [round(z / 8, 1), round(1.5 * z, 1)], "at": [round(x * (i + 1) / (n + 1), 1), round(y / 2, 1), 0]}
             for i in range(n)]
    # A grid of bolt holes along the rim.
    columns = rng.randint(3, 6)
    corners = [{"cylinder": [3.3, 12], "at": [round(8 + (x - 16) * c / (columns - 1), 1), cy, -1]}
               for c in range(columns) for cy in (8, round(y - 8, 1))]
    return {"box": [round(x, 1), round(y, 1), round(z, 1)], "fillet": round(rng.uniform(1, 3), 1),
            "add": bosses, "cut": bores + corners}


# The kinds of parts an assembly brings, with how often each comes.
KINDS = [("plate", plate, 24), ("block", block, 14), ("shaft", shaft, 16), ("flange", flange, 12),
         ("bracket", bracket, 12), ("nut", nut, 8), ("housing", housing, 8), ("casting", casting, 6)]


def standard_parts():
    """Bolts, nuts, washers and pins in the usual sizes."""
    parts = []
    for d in (3, 4, 5, 6, 8, 10, 12):
        for length in (10, 16, 25, 40):
            parts.append({"name": f"bolt M{d}x{length}", "cylinder": [0.8 * d, 0.6 * d], "at": [0, 0, length],
                          "add": [{"cylinder": [d / 2, length + 0.5]}],
                          "cut": [{"prism": [6, 0.4 * d, 0.5 * d], "at": [0, 0, length + 0.15 * d]}]})
        parts.append({"name": f"nut M{d}", "prism": [6, 0.9 * d, 0.8 * d], "cut": [{"cylinder": [d / 2, 0.8 * d]}]})
        parts.append({"name": f"washer {d}", "cylinder": [d, 0.2 * d], "cut": [{"cylinder": [0.55 * d, 0.2 * d]}]})
        parts.append({"name": f"pin {d}", "cylinder": [d / 2, 4 * d], "chamfer": 0.1 * d})
    return parts


class Plant:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.parts = standard_parts()
        self.standard = [p["name"] for p in self.parts]
        self.assemblies = []

    def own_part(self, owner, number):
        name, make, _ = self.rng.choices(KINDS, weights=[k[2] for k in KINDS])[0]
        part = {"name": f"{owner} {name} {number}"}
        part.update(make(self.rng))
        self.parts.append(part)
        return part["name"]

    def use(self, product, spread=500):
        r = self.rng
        use = {"use": product, "at": [round(r.uniform(-spread, spread), 1), round(r.uniform(-spread, spread), 1),
                                      round(r.uniform(0, spread), 1)]}
        if r.random() < 0.5:
            use["axis"] = r.choice([[1, 0, 0], [0, 1, 0], [0, 0, 1]])
            use["angle"] = r.choice([90, 180, 270])
        return use

    def assembly(self, name, children, own, standard, spread):
        """An assembly of `children` (name, times), `own` parts of its own
        (each used once or twice), and `standard` uses of standard parts."""
        uses = []
        for child, times in children:
            uses += [self.use(child, spread) for _ in range(times)]
        for number in range(1, own + 1):
            part = self.own_part(name, number)
            uses += [self.use(part, spread) for _ in range(self.rng.choice([1, 1, 2]))]
        uses += [self.use(self.rng.choice(self.standard), spread) for _ in range(standard)]
        self.rng.shuffle(uses)
        self.assemblies.append({"name": name, "uses": uses})
        return name

    def deal(self, pool, hands, size):
        """`hands` lists of `size` uses of assemblies of `pool`, each as
        (name, times): every assembly of the pool is used at least once."""
        picks = pool + self.rng.choices(pool, k=hands * size - len(pool))
        self.rng.shuffle(picks)
        dealt = []
        for hand in range(hands):
            times = {}
            for name in picks[hand * size:(hand + 1) * size]:
                times[name] = times.get(name, 0) + 1
            dealt.append(sorted(times.items()))
        return dealt


def describe(args):
    plant = Plant(args.seed)
    units = [plant.assembly(f"unit {u:04d}", [], own=4, standard=6, spread=50) for u in range(1, args.units + 1)]
    modules = [plant.assembly(f"module {m:03d}", hand, own=8, standard=5, spread=200)
               for m, hand in enumerate(plant.deal(units, args.modules, 12), 1)]
    machines = [plant.assembly(f"machine {k:02d}", hand, own=10, standard=10, spread=800)
                for k, hand in enumerate(plant.deal(modules, args.machines, 15), 1)]
    plant.assembly("plant", plant.deal(machines, 1, args.placed)[0], own=20, standard=0, spread=5000)
    # The top first: the file's order of products follows the order given.
    plant.assemblies.reverse()
    return {"parts": plant.parts, "assemblies": plant.assemblies}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--units", type=int, default=960)
    parser.add_argument("--modules", type=int, default=200)
    parser.add_argument("--machines", type=int, default=40)
    parser.add_argument("--placed", type=int, default=68, help="uses of machines in the plant")
    args = parser.parse_args()
    json.dump(describe(args), sys.stdout, ensure_ascii=False, indent=0)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
