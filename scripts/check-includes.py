#!/usr/bin/python3
"""Checks the project's #include "folder/Name.h" graph: no file, and no unit (a header with the source of
the same name), may take part in an include cycle, and
includes go only from a higher layer down to a lower one (or stay within their folder).

Layers, lowest first: platform; foundation; dialogs and crypto; scheduler, mail and transfer; the programs.
A folder's gui/ and app/ sub-folders belong to the folder. Folders of one layer do not include each other.
tests/ and bench/ may include any layer, but not take part in a cycle.

Usage: check-includes.py [ROOT]   (ROOT defaults to the repository holding this script). Exits 1 with one
line per fault when the graph breaks a rule.
"""

import os
import re
import sys

LAYERS = {
    "platform": 0,
    "foundation": 1,
    "dialogs": 2,
    "crypto": 2,
    "scheduler": 3,
    "mail": 3,
    "transfer": 3,
    "qvmail": 4,
    "qvstarter": 4,
    "qvportable": 4,
    "qvwatchdog": 4,
}
EXEMPT = {"tests", "bench", "fuzz"}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_DIRS = {"cmake", "po", "scripts"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def project_files(root):
    files = []
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        # Build trees hold generated sources that are not part of the graph.
        if (
            top in SKIPPED_DIRS
            or top.startswith((".", "build"))
            or not os.path.isdir(path)
            or os.path.exists(os.path.join(path, "CMakeCache.txt"))
        ):
            continue
        for folder, dirs, names in os.walk(path):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.relpath(os.path.join(folder, name), root))
    return files


def read_includes(root, files):
    """The edges of the graph: for every file the project files it includes (and the line of each)."""
    known = set(files)
    graph = {}
    for name in files:
        edges = []
        with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                # Includes of generated files (moc output, build configuration) are not project files.
                if match and match.group(1) in known:
                    edges.append((match.group(1), number))
        graph[name] = edges
    return graph


def layering_faults(graph):
    faults = []
    for name, edges in graph.items():
        source = name.split("/")[0]
        if source in EXEMPT:
            continue
        if source not in LAYERS:
            faults.append(f"{name}: folder {source}/ has no layer; add it to LAYERS in scripts/check-includes.py")
            continue
        for target_name, number in edges:
            target = target_name.split("/")[0]
            if target == source:
                continue
            if target not in LAYERS:
                faults.append(f"{name}:{number}: includes {target_name}, which lies outside the layers")
            elif LAYERS[target] > LAYERS[source]:
                faults.append(
                    f"{name}:{number}: includes {target_name}: {source}/ (layer {LAYERS[source]}) must not "
                    f"include the higher {target}/ (layer {LAYERS[target]})"
                )
            elif LAYERS[target] == LAYERS[source]:
                faults.append(
                    f"{name}:{number}: includes {target_name}: {source}/ and {target}/ are both layer "
                    f"{LAYERS[source]} and must not include each other"
                )
    return faults


def cycles(graph):
    """One cycle for every group of files that include each other (Tarjan's strongly connected components,
    iterative so that long include chains cannot exhaust Python's stack)."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    groups = []
    counter = 0
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(graph[start]))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for target, _ in edges:
                if target not in index:
                    index[target] = low[target] = counter
                    counter += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(graph[target])))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                self_include = any(target == node for target, _ in graph[node])
                if len(group) > 1 or self_include:
                    groups.append(sorted(group))
    return [cycle_in(graph, group) for group in groups]


def cycle_in(graph, group):
    """A shortest path from the group's first file back to itself through the group."""
    members = set(group)
    first = group[0]
    previous = {first: None}
    queue = [first]
    while queue:
        node = queue.pop(0)
        for target, _ in graph[node]:
            if target == first:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [first]
            if target in members and target not in previous:
                previous[target] = node
                queue.append(target)
    return group


def unit_graph(graph):
    """The graph between units: a header and the source of the same name are one unit, so that a header that
    includes another unit whose source includes it back counts as a cycle too."""
    units = {}
    for name, edges in graph.items():
        unit = os.path.splitext(name)[0]
        targets = units.setdefault(unit, [])
        for target_name, number in edges:
            target = os.path.splitext(target_name)[0]
            if target != unit:
                targets.append((target, number))
    for edges in list(units.values()):
        for target, _ in edges:
            units.setdefault(target, [])
    return units


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    graph = read_includes(root, project_files(root))
    faults = layering_faults(graph)
    faults += ["include cycle: " + " -> ".join(cycle) for cycle in cycles(graph)]
    faults += ["include cycle between units: " + " -> ".join(cycle) for cycle in cycles(unit_graph(graph))]
    if faults:
        print("The include check failed:", file=sys.stderr)
        for fault in faults:
            print("  " + fault, file=sys.stderr)
        return 1
    print(f"Includes checked: {len(graph)} files, no cycles, layers kept.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
