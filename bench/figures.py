#!/usr/bin/env python3
"""Tabulates the benchmark figures that scripts/bench collected.

Reads the Google Benchmark JSON of the timed runs (one per mode of the
shade setting), the instruction counts of the callgrind runs, the timings
of qob-browse on chain scenes and the figures of shade collection before
its walks were rebuilt, and the figures of the STEP read against Open
CASCADE's parse alone (QOBBenchStepRead), and those of the scene loader
against a bare parse (scripts/bench-load), and the typing services' cost per
call from 10^2 to 10^6 types, and prints Markdown: a table with
one row per case and size, then the instructions of the library against the
reference walk, the shallow walks against the earlier figures, the chains,
the qob-browse runs and the STEP read, each target with whether it is met.
Any of the inputs may be left out; its sections are then left out too.
"""
import argparse
import json
import sys

NS = 1e9
MODES = ("unset", "set")
DEPTHS = (3, 4, 5, 6)
LEVELS = (1000, 10000, 100000)
CHAINS = [
    ("ChainOccurrences", "occurrence walk, child occurrences"),
    ("ChainNodes", "node walk, navigation children"),
    ("ChainFakeNodes", "root retrieval, fake nodes"),
]
CASES = [
    ("ShadeOccurrences", "unset", "(a) shade from the root occurrence, documents walked"),
    ("ShadeOccurrences", "set", "(a) shade from the root occurrence, SHADDING_ODT_MODE set"),
    ("ShadeReference", "unset", "(a) reference walk, documents walked"),
    ("ShadeReference", "set", "(a) reference walk, SHADDING_ODT_MODE set"),
    ("ShadeNodes", "unset", "(b) shade from the root node, navigation children"),
    ("FrameRoots", "unset", "(c) root retrieval, frame road, half the candidates fake"),
    ("CopyRoots", "unset", "(d) copy roots, working-area selection"),
] + [(family, "unset", f"(e) chain: {title}") for family, title in CHAINS]

RATIO_TARGET = 1.05
CHAIN_TARGET = 1.2
BROWSE_TARGET = 2.5
# The STEP read against Open CASCADE's parse alone of the same file: time and
# peak heap.
STEP_TIME_TARGET = 1.3
STEP_HEAP_TARGET = 1.5
# The scene loader against a bare nlohmann read, parse and free of the same
# file, and the peak resident memory of `qob-browse SCENE shade NODE` against
# the file's size.
LOAD_TIME_TARGET = 1.0
LOAD_MEMORY_TARGET = 4.0
# Stack per level of each chain, in bytes: at most what the walks took before
# each level held its identity and its handles for the whole level. The
# occurrence walk keeps its deep levels off the stack: the first levels'
# frames, spread over 100,000 levels, come to a fraction of a byte each.
STACK_TARGETS = {"ChainOccurrences": 1, "ChainNodes": 193, "ChainFakeNodes": 177}
# Shade collection (a) on the fan-out-10 shared structure: instructions per
# occurrence of the whole walk, library and in-memory platform together.
SHADE_OCCURRENCE_TARGET = 700
# What qob-browse spends printing one name of an answer, in instructions.
OUTPUT_TARGET = 150
# A printed call of the trace costs about the same whatever its names' length.
TRACE_NAME_RATIO_TARGET = 1.5
# A typing service's call among 10^6 types against the same call among 10^2,
# in ns per call within one run (QOBBenchTypes.cpp).
TYPES_TARGET = 1.5
TYPE_FAMILIES = [
    ("TypeKindOf", "IsKindOf, deepest type of a chain against its root"),
    ("KnowledgeTypes", "RetrieveKnowledgeType and DoesObjectSupportsType"),
    ("SupportsType", "DoesObjectSupportsType of the last type an object supports"),
]


def fail(message):
    sys.exit(f"figures.py: {message}")


def load_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        fail(f"{path}: {e}")


def aggregates(path):
    """{run_name: {aggregate_name: entry}} of the aggregates of a timed run."""
    runs = {}
    for b in load_json(path).get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            runs.setdefault(b["run_name"], {})[b["aggregate_name"]] = b
    return runs


def load_instructions(path):
    """{(mode, name): instructions per node} from lines MODE NAME VALUE."""
    counts = {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            fields = line.split()
            if not fields:
                continue
            if len(fields) != 3:
                fail(f"{path}:{number}: expected MODE NAME INSTRUCTIONS/NODE, got {line.strip()!r}")
            try:
                counts[(fields[0], fields[1])] = float(fields[2])
            except ValueError:
                fail(f"{path}:{number}: not a number: {fields[2]!r}")
    return counts


def human_bytes(n):
    n = float(n)
    for unit in ("B", "KiB", "MiB"):
        if n < 1024 or unit == "MiB":
            return f"{n:.0f} {unit}" if unit == "B" else f"{n:.1f} {unit}"
        n /= 1024


def count(value, digits=0):
    return "" if value is None else f"{value:,.{digits}f}"


def verdict(ok):
    return "met" if ok else "not met"


def size_of(name):
    return int(name.rsplit(":", 1)[1])


def median_ns(runs, mode, name):
    entry = runs.get(mode, {}).get(name, {}).get("median")
    return None if entry is None else entry["time/node"] * NS


def print_table(runs, instructions):
    print("| case | size | visited nodes | ns/node median | min | max | instructions/node | "
          "platform calls/node | allocations/node | heap beyond outputs | stack |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for family, mode, title in CASES:
        names = sorted((n for n in runs.get(mode, {}) if n.startswith(family + "/")), key=size_of)
        for name in names:
            a = runs[mode][name]
            median, low, high = (a[k]["time/node"] * NS for k in ("median", "min", "max"))
            m = a["median"]
            print(f"| {title} | {name.split('/', 1)[1]} | {m['nodes']:,.0f} | {median:.1f} | {low:.1f} | {high:.1f} | "
                  f"{count(instructions.get((mode, name)))} | {m['calls/node']:.2f} | {m['allocs/node']:.3f} | "
                  f"{human_bytes(m['heap_bytes'])} | {human_bytes(m['stack_bytes'])} |")
            title = ""
    print()


def print_shade_summary(runs, instructions):
    """The targets of shade collection (a) on the fan-out structure."""
    for mode in MODES:
        names = sorted((n for n in runs.get(mode, {}) if n.startswith("ShadeOccurrences/")), key=size_of)
        if not names:
            continue
        rows = [runs[mode][n] for n in names]
        medians = [r["median"]["time/node"] * NS for r in rows]
        worst = max(r["max"]["time/node"] * NS for r in rows)
        irs = [instructions[(mode, n)] for n in names if (mode, n) in instructions]
        flat = medians[-1] / medians[0]
        print(f"- (a), SHADDING_ODT_MODE {mode}: median {min(medians):.0f} to {max(medians):.0f} ns per node "
              f"(at most 300: {verdict(max(medians) <= 300)}; slowest repetition {worst:.0f}), "
              f"largest/smallest size {flat:.2f}x (at most 1.3x: {verdict(flat <= 1.3)}), "
              f"{', '.join(count(v) for v in irs)} instructions per node "
              f"(at most 1,500: {verdict(bool(irs) and max(irs) <= 1500)}), "
              f"heap beyond outputs {', '.join(human_bytes(r['median']['heap_bytes']) for r in rows)} by depth.")
    print()


def print_ratios(instructions):
    """The library's instructions per occurrence against the reference walk's."""
    rows = []
    for mode in MODES:
        for depth in DEPTHS:
            library = instructions.get((mode, f"ShadeOccurrences/depth:{depth}"))
            reference = instructions.get((mode, f"ShadeReference/depth:{depth}"))
            if library is not None and reference is not None:
                rows.append((mode, depth, library, reference, library / reference))
    if not rows:
        return
    print("Shade collection (a), instructions per occurrence (callgrind), the library against the reference walk:")
    print()
    print("| SHADDING_ODT_MODE | depth | library | reference walk | ratio |")
    print("|---|---:|---:|---:|---:|")
    for mode, depth, library, reference, ratio in rows:
        print(f"| {mode} | {depth} | {count(library)} | {count(reference)} | {ratio:.3f} |")
    print()
    for mode in MODES:
        ratios = [r[4] for r in rows if r[0] == mode]
        if ratios:
            print(f"- ratio to the reference walk, SHADDING_ODT_MODE {mode}: {min(ratios):.3f} to {max(ratios):.3f} "
                  f"(at most {RATIO_TARGET}: {verdict(max(ratios) <= RATIO_TARGET)})")
    missing = len(MODES) * len(DEPTHS) - len(rows)
    if missing:
        print(f"- {missing} of the {len(MODES) * len(DEPTHS)} depth and mode pairs not counted: target not met")
    print()


def print_shade_occurrences(instructions):
    """The whole shade call of one walk over the fan-out structure, library and
    platform together, divided by the occurrences it visits."""
    rows = [(mode, depth, instructions.get((mode, f"ShadeOccurrences/depth:{depth}")))
            for mode in MODES for depth in DEPTHS]
    counted = [r for r in rows if r[2] is not None]
    if not counted:
        return
    print("Shade collection (a), instructions per occurrence (callgrind), library and platform together:")
    print()
    print("| SHADDING_ODT_MODE | " + " | ".join(f"depth {d}" for d in DEPTHS) + " |")
    print("|---|" + "---:|" * len(DEPTHS))
    for mode in MODES:
        print(f"| {mode} | " + " | ".join(count(irs) for m, _, irs in rows if m == mode) + " |")
    print()
    worst = max(r[2] for r in counted)
    met = len(counted) == len(rows) and worst <= SHADE_OCCURRENCE_TARGET
    missing = f"; {len(rows) - len(counted)} of {len(rows)} not counted" if len(counted) < len(rows) else ""
    print(f"- shade (a) per occurrence: at most {count(worst)} instructions "
          f"(at most {SHADE_OCCURRENCE_TARGET:,}: {verdict(met)}{missing})")
    print()


def print_objects(runs):
    """What the in-memory platform's objects weigh (QOBBenchObjects.cpp)."""
    names = sorted((n for n in runs.get("unset", {}) if n.startswith("SceneObjects/")), key=size_of)
    if not names:
        return
    medians = [runs["unset"][n]["median"] for n in names]
    print(f"- in-memory objects: sizeof(QOBMemObject) {medians[0]['sizeof']:.0f} bytes; heap held per object of a "
          "flat scene built in code " + ", ".join(f"{m['heap_bytes/object']:.0f} B ({m['objects']:,.0f} objects)"
                                                  for m in medians))
    components = sorted((n for n in runs["unset"] if n.startswith("SceneComponents/")), key=size_of)
    if components:
        print("- in-memory objects answering to QOBIPLMComponent alone, listed by one components set: heap held per "
              "object " + ", ".join(f"{m['heap_bytes/object']:.0f} B ({m['objects']:,.0f} objects)"
                                    for m in (runs["unset"][n]["median"] for n in components)))
    print()


def print_types(runs):
    """The typing services' cost per call as the types grow (QOBBenchTypes.cpp)."""
    measured = runs.get("unset", {})
    for family, title in TYPE_FAMILIES:
        names = sorted((n for n in measured if n.startswith(family + "/")), key=size_of)
        if not names:
            continue
        ns = {size_of(n): measured[n]["median"]["real_time"] for n in names}
        print(f"- {title}: ns per call " + ", ".join(f"{v:.1f} ({k:,} types)" for k, v in sorted(ns.items())))
        if 100 in ns and 1000000 in ns:
            ratio = ns[1000000] / ns[100]
            print(f"  - at 10^6 types {ratio:.2f}x that at 10^2 (at most {TYPES_TARGET}x: {verdict(ratio <= TYPES_TARGET)})")
        else:
            print("  - 10^2 and 10^6 types not both timed: target not met")
    print()


def print_shallow(runs, instructions, baseline):
    """The shallow walks now against the figures before the walks were rebuilt."""
    before = baseline.get("figures", {})
    print(f"Shallow walks (a), ShadeOccurrences, against {baseline.get('measured', 'the earlier figures')}:")
    print()
    print("| SHADDING_ODT_MODE | depth | instructions/node now | before | ns/node median now | before |")
    print("|---|---:|---:|---:|---:|---:|")
    verdicts = []
    for mode in MODES:
        for depth in DEPTHS:
            name = f"ShadeOccurrences/depth:{depth}"
            now = instructions.get((mode, name))
            then = before.get(mode, {}).get(name, {})
            if now is not None and "instructions/node" in then:
                # Counts are exact; half an instruction covers the rounding of the stored figure.
                verdicts.append(now <= then["instructions/node"] + 0.5)
            print(f"| {mode} | {depth} | {count(now)} | {count(then.get('instructions/node'))} | "
                  f"{count(median_ns(runs, mode, name), 1)} | {count(then.get('ns/node'), 1)} |")
    print()
    print(f"- shallow walks no slower than before, counted in instructions per node (times vary from run to run): "
          f"{verdict(bool(verdicts) and len(verdicts) == len(MODES) * len(DEPTHS) and all(verdicts))} "
          f"({sum(verdicts)} of {len(MODES) * len(DEPTHS)} pairs at most as before)")
    print()


def print_chains(runs, instructions):
    """Instructions and time per level down the chains."""
    if not any(("unset", f"{family}/levels:{n}") in instructions or f"{family}/levels:{n}" in runs.get("unset", {})
               for family, _ in CHAINS for n in LEVELS):
        return
    print("Chains, per level: instructions (callgrind) and ns (median of the timed runs):")
    print()
    print("| walk | instructions 1,000 | 10,000 | 100,000 | 100,000 / 1,000 | ns 1,000 | 10,000 | 100,000 | "
          "stack/level |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    results = []
    for family, title in CHAINS:
        names = [f"{family}/levels:{n}" for n in LEVELS]
        irs = [instructions.get(("unset", n)) for n in names]
        ns = [median_ns(runs, "unset", n) for n in names]
        ratio = irs[2] / irs[0] if irs[0] and irs[2] else None
        time_ratio = ns[2] / ns[0] if ns[0] and ns[2] else None
        deepest = runs.get("unset", {}).get(names[2], {}).get("median")
        per_level = None if deepest is None else deepest["stack_bytes"] / deepest["nodes"]
        stack = "" if per_level is None else f"{per_level:.0f} B"
        results.append((title, ratio, time_ratio, per_level, STACK_TARGETS.get(family)))
        print(f"| {title} | {' | '.join(count(v) for v in irs)} | {'' if ratio is None else f'{ratio:.2f}'} | "
              f"{' | '.join(count(v, 1) for v in ns)} | {stack} |")
    print()
    for title, ratio, time_ratio, per_level, stack_target in results:
        if per_level is not None and stack_target is not None:
            print(f"- {title}: stack per level {per_level:.0f} B at 100,000 levels "
                  f"(at most {stack_target} B: {verdict(per_level <= stack_target)})")
        if ratio is not None:
            print(f"- {title}: instructions per level at 100,000 levels {ratio:.2f}x those at 1,000 "
                  f"(at most {CHAIN_TARGET}x: {verdict(ratio <= CHAIN_TARGET)})")
        elif time_ratio is not None:
            print(f"- {title}: instructions not counted at both sizes; time per level at 100,000 levels "
                  f"{time_ratio:.2f}x that at 1,000 (target on instructions: not measured)")
        else:
            print(f"- {title}: not measured")
    print()


def print_browse(path):
    """qob-browse shade on the occurrence chains, loading included."""
    results = {r["command"]: r for r in load_json(path).get("results", [])}
    rows = []
    for name, result in sorted(results.items(), key=lambda item: size_of(item[0])):
        levels = size_of(name)
        rows.append((levels, result))
    if not rows:
        fail(f"{path}: no results")
    print("qob-browse SCENE shade L1 on an occurrence chain, loading included (seconds over the runs):")
    print()
    print("| levels | runs | median s | min | max | µs/level |")
    print("|---:|---:|---:|---:|---:|---:|")
    for levels, r in rows:
        print(f"| {levels:,} | {len(r['times'])} | {r['median']:.3f} | {r['min']:.3f} | {r['max']:.3f} | "
              f"{r['median'] / levels * 1e6:.2f} |")
    print()
    per_level = {levels: r["median"] / levels for levels, r in rows}
    if 10000 in per_level and 100000 in per_level:
        ratio = per_level[100000] / per_level[10000]
        print(f"- qob-browse: seconds per level at 100,000 levels {ratio:.2f}x those at 10,000 "
              f"(at most {BROWSE_TARGET}x: {verdict(ratio <= BROWSE_TARGET)})")
    else:
        print("- qob-browse: 10,000 and 100,000 levels not both timed: target not met")
    print()


def median(values):
    values = sorted(values)
    n = len(values)
    return None if n == 0 else values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def mib(n):
    return f"{n / 2**20:,.1f}"


def print_step(path):
    """The STEP read against Open CASCADE's parse alone, and where its time and heap go."""
    figures = load_json(path)
    files = figures.get("files", [])
    if not files:
        fail(f"{path}: no files")
    counted = figures.get("countsHeap", False)
    print(f"STEP read: the structure of a file into a scene (QOBLoadSceneOrStepFile, what qob-browse does) against "
          f"Open CASCADE's parse alone (STEPControl_Reader::ReadFile), side by side. Seconds: the fastest of "
          f"{figures.get('repetitions', '?')} runs of each, in turn, since what disturbs a run only makes it longer (the "
          f"parse's model is freed after its time is taken; the read frees it within its own). Heap: the peak of live malloc bytes (Open CASCADE's and operator new's "
          f"alike) in a process of its own; RSS: the peak resident set of that process, {mib(files[0]['programRss'])} MiB "
          f"of it the program alone:")
    print()
    print("| file | MiB | usages | occurrences | parse s | model freed s | read s | read/parse | parse heap MiB | "
          "read heap MiB | read/parse | parse RSS MiB | read RSS MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    rows = []
    for f in files:
        parse, read = min(f["parse"]["seconds"]), min(f["read"]["seconds"])
        freed = median(f["parse"].get("freeSeconds", []))
        time_ratio = read / parse if parse else None
        heap_ratio = f["read"]["heapPeak"] / f["parse"]["heapPeak"] if counted and f["parse"]["heapPeak"] else None
        rows.append((f["file"], time_ratio, heap_ratio))
        c = f["counts"]
        print(f"| {f['file']} | {mib(f['bytes'])} | {c['usages']:,} | {c['occurrences']:,} | {parse:.3f} | "
              f"{'' if freed is None else f'{freed:.3f}'} | {read:.3f} | {time_ratio:.2f} | "
              f"{mib(f['parse']['heapPeak'])} | {mib(f['read']['heapPeak'])} | "
              f"{'' if heap_ratio is None else f'{heap_ratio:.2f}'} | {mib(f['parse']['rss'])} | {mib(f['read']['rss'])} |")
    print()
    for what, index, target in (("time", 1, STEP_TIME_TARGET), ("heap peak", 2, STEP_HEAP_TARGET)):
        measured = [(r[index], r[0]) for r in rows if r[index] is not None]
        if not measured:
            print(f"- STEP read, {what}: not measured (this build counts no heap)")
            continue
        worst, name = max(measured)
        met = sum(ratio <= target for ratio, _ in measured)
        print(f"- STEP read, {what} at most {target}x the parse's: {verdict(met == len(measured))} "
              f"({met} of {len(measured)} files; the largest ratio {worst:.2f}, {name})")
    print()
    print("Where the read's time and heap go, step by step (one run of each; heap in MiB above the heap before the "
          "read, a step's peak above what the steps before it keep):")
    print()
    print("| file | the file's bytes s | MiB | statement scan s | MiB | parse, structure, model freed s | peak MiB | "
          "structure kept MiB | scene s | peak MiB | kept MiB | bytes per scene object | read peak MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for f in files:
        s = f["steps"]
        t = s.get("seconds", {})
        per_object = s["scene"] / s["objects"] if s["objects"] else 0
        print(f"| {f['file']} | {t.get('file', 0):.3f} | {mib(s['file'])} | {t.get('scan', 0):.3f} | {mib(s['scan'])} | "
              f"{t.get('parse', 0):.3f} | {mib(s['parsePeak'])} | {mib(s['structure'])} | {t.get('scene', 0):.3f} | "
              f"{mib(s['scenePeak'])} | {mib(s['scene'])} | {per_object:,.0f} | {mib(s['peak'])} |")
    print()


def print_output(path):
    """The instructions qob-browse spends per printed name (scripts/bench-output)."""
    results = load_json(path).get("results", [])
    if not results:
        fail(f"{path}: no results")
    scenes = {"shared": "61 occurrences shared ten to a level, each printed many times",
              "chain": "a chain of 100,000 occurrences, each printed once"}
    print("qob-browse SCENE shade NODE, the printing alone (callgrind), per name of the answer:")
    print()
    print("| scene | form | names | instructions | instructions/name |")
    print("|---|---|---:|---:|---:|")
    for r in results:
        print(f"| {scenes.get(r['scene'], r['scene'])} | {r['form']} | {r['names']:,} | {r['instructions']:,} | "
              f"{r['instructions'] / r['names']:.1f} |")
    print()
    # The target holds on the answer of a million entries from a small scene.
    for r in (r for r in results if r["scene"] == "shared"):
        per_name = r["instructions"] / r["names"]
        print(f"- qob-browse output, {r['form']}: {per_name:.1f} instructions per printed name "
              f"(at most {OUTPUT_TARGET}: {verdict(per_name <= OUTPUT_TARGET)})")
    print()
    print_trace_output(load_json(path).get("traces", []))


def print_trace_output(traces):
    """The instructions per printed call of a text trace, short names against 64 KiB ones."""
    # One call more: the difference of two runs, so that the safe text made
    # once per name is left out.
    per_call = {t["names"]: (t["instructions"][1] - t["instructions"][0]) / (t["calls"][1] - t["calls"][0])
                for t in traces}
    if not {"short", "long"} <= per_call.keys():
        return
    print("qob-browse SCENE shade O0 --trace, the text (callgrind), per call printed beyond the first 20,000:")
    print()
    print("| names | characters | instructions/call |")
    print("|---|---:|---:|")
    for t in traces:
        print(f"| {t['names']} | {t['length']:,} | {per_call[t['names']]:.1f} |")
    print()
    ratio = per_call["long"] / per_call["short"]
    print(f"- trace text, 64 KiB names over short ones: {ratio:.2f} times the instructions per call "
          f"(at most {TRACE_NAME_RATIO_TARGET}: {verdict(ratio <= TRACE_NAME_RATIO_TARGET)})")
    print()


def write_baseline(path, measured, runs, instructions):
    """Writes the figures of the shallow walks, for a later run to compare with."""
    figures = {}
    for mode in MODES:
        for depth in DEPTHS:
            name = f"ShadeOccurrences/depth:{depth}"
            entry = {}
            if (mode, name) in instructions:
                entry["instructions/node"] = round(instructions[(mode, name)], 2)
            if median_ns(runs, mode, name) is not None:
                entry["ns/node"] = round(median_ns(runs, mode, name), 1)
            if entry:
                figures.setdefault(mode, {})[name] = entry
    if not figures:
        fail("no figures of ShadeOccurrences to write")
    with open(path, "w") as f:
        json.dump({"measured": measured, "figures": figures}, f, indent=2)
        f.write("\n")


def print_load(path):
    """The loader against the bare parse, and qob-browse's peak memory: all of
    it, and the scene's share (the peak less that of the same command on a
    scene of one object), which the target holds."""
    runs = load_json(path).get("load", [])
    program = next((run["program_rss_bytes"] for run in runs if "program_rss_bytes" in run), None)
    if program is not None:
        print(f"Peak RSS: of `qob-browse SCENE shade NODE`; the scene's share is that less the "
              f"{human_bytes(program)} of the same command on a scene of one object.")
        print()
    print("| scene | file | objects | bare parse | load | ratio | peak RSS of shade | RSS / file | scene's share / file |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    worst_time = worst_memory = 0.0
    for run in runs:
        ratio = run["load_seconds"] / run["bare_seconds"]
        worst_time = max(worst_time, ratio)
        rss = run.get("peak_rss_bytes")
        memory = None if rss is None else rss / run["bytes"]
        share = None if rss is None or program is None else (rss - program) / run["bytes"]
        if share is not None:
            worst_memory = max(worst_memory, share)
        name = run["file"].rsplit("/", 1)[-1]
        print(f"| {name} | {human_bytes(run['bytes'])} | {run['objects']:,} | {run['bare_seconds']:.3f} s | "
              f"{run['load_seconds']:.3f} s | {ratio:.2f} | "
              f"{'' if rss is None else human_bytes(rss)} | {'' if memory is None else f'{memory:.1f}'} | "
              f"{'' if share is None else f'{share:.1f}'} |")
    print()
    if runs:
        print(f"- loading at most {LOAD_TIME_TARGET} times the bare parse: worst {worst_time:.2f}, "
              f"{verdict(worst_time <= LOAD_TIME_TARGET)}")
        print(f"- peak memory of shade, the scene's share, at most {LOAD_MEMORY_TARGET:.0f} times the file: "
              f"worst {worst_memory:.1f}, {verdict(worst_memory <= LOAD_MEMORY_TARGET)}")
        print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unset", metavar="JSON", help="timed run with SHADDING_ODT_MODE unset")
    parser.add_argument("--set", metavar="JSON", help="timed run with SHADDING_ODT_MODE set")
    parser.add_argument("--instructions", metavar="FILE", help="lines MODE NAME INSTRUCTIONS/NODE")
    parser.add_argument("--baseline", metavar="JSON", help="figures of the shallow walks before")
    parser.add_argument("--browse", metavar="JSON", help="hyperfine results of qob-browse on chains")
    parser.add_argument("--step", metavar="JSON", help="figures of QOBBenchStepRead")
    parser.add_argument("--output", metavar="JSON", help="instructions of qob-browse's printing (bench-output)")
    parser.add_argument("--load", metavar="JSON", help="figures of the scene loader (scripts/bench-load)")
    parser.add_argument("--write-baseline", metavar="JSON",
                        help="write the figures of the shallow walks here instead of tabulating")
    parser.add_argument("--measured", default="the earlier figures", help="what --write-baseline measured")
    args = parser.parse_args()
    if not any((args.unset, args.set, args.instructions, args.browse, args.step, args.output, args.load)):
        parser.error("nothing to tabulate")

    runs = {}
    if args.unset:
        runs["unset"] = aggregates(args.unset)
    if args.set:
        runs["set"] = aggregates(args.set)
    instructions = load_instructions(args.instructions) if args.instructions else {}
    if args.write_baseline:
        write_baseline(args.write_baseline, args.measured, runs, instructions)
        return
    if runs:
        print_table(runs, instructions)
        print_shade_summary(runs, instructions)
        print_objects(runs)
        print_types(runs)
    if instructions:
        print_ratios(instructions)
        print_shade_occurrences(instructions)
    if args.baseline:
        print_shallow(runs, instructions, load_json(args.baseline))
    if runs or instructions:
        print_chains(runs, instructions)
    if args.browse:
        print_browse(args.browse)
    if args.step:
        print_step(args.step)
    if args.output:
        print_output(args.output)
    if args.load:
        print_load(args.load)


if __name__ == "__main__":
    main()
