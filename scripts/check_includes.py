#!/usr/bin/env python3
"""Checks the quoted includes of the source tree against the CMake targets.

Every source file belongs to the target that compiles it; a header belongs to the target of
the source file with the same name, or else to the target that compiles most sources of its
folder (or of the nearest folder above that has any). A file may include a header of another
library only when its own target links that library directly (linking an INTERFACE library
such as tessaran_core counts as linking everything it links). The libraries and their include
edges, together with their link edges, must form a graph without cycles; so must the folders
of the libraries' files, read at the folder level (a folder that includes a header of another
folder stands above it), so that the folder picture has layers too.

The targets come from the table that CMake writes at generate time (cmake/module_table.cmake),
so the check follows the build as it is. Exit status 1 on any violation.
"""
import argparse
import collections
import functools
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx"}
HEADER_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".inc"}
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "MODULE_LIBRARY",
                 "INTERFACE_LIBRARY"}
Target = collections.namedtuple("Target", "name type links")


def read_table(path, root):
    """Targets by name, and the owning target of every compiled file below root."""
    targets, owner = {}, {}
    for line in Path(path).read_text().splitlines():
        if not line.strip():
            continue
        name, ttype, source_dir, sources, links = line.split("\t")
        links = [l for l in links.split(";") if l and not l.startswith("::@")]
        targets[name] = Target(name, ttype, links)
        for s in filter(None, sources.split(";")):
            p = (Path(source_dir) / s).resolve()
            if p.suffix not in SOURCE_SUFFIXES | HEADER_SUFFIXES or root not in p.parents:
                continue
            # A library wins over an executable that compiles the same file.
            if p not in owner or (ttype in LIBRARY_TYPES and targets[owner[p]].type not in LIBRARY_TYPES):
                owner[p] = name
    return targets, owner


def folder_owners(owner):
    """The target compiling most sources of each folder."""
    counts = collections.defaultdict(collections.Counter)
    for path, name in owner.items():
        counts[path.parent][name] += 1
    return {folder: c.most_common(1)[0][0] for folder, c in counts.items()}


@functools.lru_cache(maxsize=None)
def text_of(path):
    return path.read_text(errors="replace")


_compiled = {}


def compiled_in(folder, owner):
    """The compiled source files of a folder, listed once per folder."""
    if folder not in _compiled:
        _compiled[folder] = [p for p in owner
                             if p.parent == folder and p.suffix in SOURCE_SUFFIXES and p.is_file()]
    return _compiled[folder]


def owner_of(path, owner, by_folder, root):
    if path in owner:
        return owner[path]
    if path.suffix in SOURCE_SUFFIXES:
        return None  # not built in this configuration
    for suffix in SOURCE_SUFFIXES:
        twin = path.with_suffix(suffix)
        if twin in owner:
            return owner[twin]
    # A header of its own (a test fixture) goes with a compiled file of its folder that uses it.
    users = sorted(owner[p] for p in compiled_in(path.parent, owner)
                   if re.search(r'["/]' + re.escape(path.name) + '"', text_of(p)))
    if users:
        return users[0]
    # A folder of headers only belongs to the folder above; a folder whose sources nothing
    # builds (the GUI without Qt) belongs to nobody.
    folder = path.parent
    while folder != root and root in folder.parents:
        if folder in by_folder:
            return by_folder[folder]
        if any(p.suffix in SOURCE_SUFFIXES for p in folder.iterdir()):
            return None
        folder = folder.parent
    return None


def reach(link, targets):
    """Libraries whose headers a link to `link` makes available: the library, the OBJECT
    libraries it links (their code is part of it) and, for an INTERFACE library, which only
    gathers others, everything its links reach."""
    found = {link}
    for inner in targets[link].links:
        if inner in targets and (targets[inner].type == "OBJECT_LIBRARY" or
                                 targets[link].type == "INTERFACE_LIBRARY"):
            found |= reach(inner, targets)
    return found


def closure(link, targets, seen=None):
    """Everything a link to `link` brings along, through every library's own links. A program
    (test, benchmark, tool) may include any of it; a library must link what it includes."""
    seen = set() if seen is None else seen
    if link in seen or link not in targets:
        return seen
    seen.add(link)
    for inner in targets[link].links:
        closure(inner, targets, seen)
    return seen


def source_files(root, skip):
    for p in sorted(root.rglob("*")):
        rel = p.relative_to(root).parts
        if any(part.startswith((".", "build")) for part in rel) or any(p.is_relative_to(s) for s in skip):
            continue
        if p.suffix in SOURCE_SUFFIXES | HEADER_SUFFIXES and p.is_file():
            yield p


def resolve(include, including, root):
    for base in (root, including.parent):
        p = (base / include).resolve()
        if p.is_file():
            return p
    return None


def cycles(edges):
    """Strongly connected components of more than one node (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def layers(edges):
    """Libraries bottom first: each after everything it depends on."""
    order, done = [], set()

    def visit(v):
        if v in done:
            return
        done.add(v)
        for w in sorted(edges[v]):
            visit(w)
        order.append(v)

    for v in sorted(edges):
        visit(v)
    return order


def check(table, root, skip):
    targets, owner = read_table(table, root)
    by_folder = folder_owners(owner)
    is_library = lambda n: n in targets and targets[n].type in LIBRARY_TYPES
    errors = []
    edges = collections.defaultdict(set)   # library -> libraries it includes or links
    example = {}                           # (from, to) -> the first include that makes the edge
    used = collections.defaultdict(set)
    for name, t in targets.items():
        if t.type in LIBRARY_TYPES and t.type != "INTERFACE_LIBRARY":
            edges[name]
            for link in t.links:
                if is_library(link) and targets[link].type != "INTERFACE_LIBRARY":
                    edges[name].add(link)
                    example.setdefault((name, link), "linked in CMake")
    folder_edges = collections.defaultdict(set)   # folder -> folders whose headers it includes
    folder_example = {}
    files = 0
    reaches = {name: {l: reach(l, targets) for l in t.links if l in targets} for name, t in targets.items()}
    for path in source_files(root, skip):
        mine = owner_of(path, owner, by_folder, root)
        if mine is None:
            continue
        files += 1
        used[mine]
        if is_library(mine):
            allowed = set().union(*reaches[mine].values())
        else:
            allowed = set().union(*(closure(l, targets) for l in targets[mine].links if l in targets))
        for include in INCLUDE.findall(text_of(path)):
            target_path = resolve(include, path, root)
            theirs = owner_of(target_path, owner, by_folder, root) if target_path else None
            if not is_library(theirs) or theirs == mine:
                continue
            rel = path.relative_to(root)
            if theirs not in allowed:
                errors.append(f"{rel} includes \"{include}\" of {theirs}, but {mine} does not link {theirs}")
            used[mine].update(l for l, r in reaches[mine].items() if theirs in r)
            if is_library(mine):
                edges[mine].add(theirs)
                example.setdefault((mine, theirs), f"{rel} includes \"{include}\"")
                here, there = rel.parent, target_path.relative_to(root).parent
                if here != there:
                    folder_edges[str(here)].add(str(there))
                    folder_example.setdefault((str(here), str(there)), f"{rel} includes \"{include}\"")
    for component in cycles(edges):
        members = set(component)
        steps = [f"{a} -> {b} ({example[(a, b)]})" for a in component for b in sorted(edges[a]) if b in members]
        errors.append("cycle between " + ", ".join(component) + ":\n    " + "\n    ".join(steps))
    for component in cycles(folder_edges):
        members = set(component)
        steps = [f"{a}/ -> {b}/ ({folder_example[(a, b)]})"
                 for a in component for b in sorted(folder_edges[a]) if b in members]
        errors.append("folder cycle between " + ", ".join(c + "/" for c in component) + ":\n    " +
                      "\n    ".join(steps))
    return targets, edges, used, files, errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", required=True, help="module table written by CMake")
    parser.add_argument("--root", required=True, help="source tree")
    parser.add_argument("--skip", action="append", default=[], help="folder below root to leave out")
    args = parser.parse_args()
    root = Path(args.root).resolve()
    skip = [(root / s).resolve() for s in args.skip]
    targets, edges, used, files, errors = check(args.table, root, skip)
    for e in errors:
        print("error: " + e)
    for name in sorted(used):
        t = targets[name]
        unused = [l for l in t.links if l in edges and l not in used[name]]
        for link in unused:
            print(f"note: {name} links {link} but includes none of its headers")
    if errors:
        print(f"include check failed: {len(errors)} problem(s)")
        return 1
    print(f"include check: {files} files, {len(edges)} libraries, no missing link, no cycle")
    for name in layers(edges):
        deps = ", ".join(sorted(edges[name])) or "-"
        print(f"  {name} -> {deps}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
