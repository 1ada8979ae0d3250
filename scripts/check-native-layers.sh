#!/usr/bin/env bash
# Checks the layering of the native code.
#
# The folders of core/ form layers, each allowed to include only from itself and
# the layers below it:
#
#     base < vault < watcher, ai, history < index < run
#
# (watcher, ai and history share a level and include nothing of each other). Every
# `#include "..."` in core/ must name a header of one of these folders that
# exists. The native tests (tests/native) sit above everything; each test
# program's sources must include only from the layers its CMake target links
# (directly or through those libraries' own dependencies), and a test program
# links no layer none of its sources needs.
#
# Usage: scripts/check-native-layers.sh [REPOSITORY]
# Prints "native layers: ok" and exits 0, or lists every violation and exits 1.
set -euo pipefail
repo=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
exec python3 - "$repo" <<'PY'
import pathlib
import re
import sys

LAYERS = {"base": 0, "vault": 1, "watcher": 2, "ai": 2, "history": 2, "index": 3, "run": 4}
# What each library target links of ours, as declared in CMakeLists.txt.
TARGET_OF = {layer: "quorvane_" + layer for layer in LAYERS}
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def includes(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    for match in INCLUDE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        yield line, match.group(1)


def below_or_same(layer, other):
    """True when `layer` may include from `other`."""
    if layer == other:
        return True
    return LAYERS[other] < LAYERS[layer]


def check_core(repo, problems):
    core = repo / "core"
    for path in sorted(core.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = path.relative_to(repo)
        folder = path.relative_to(core).parts[0]
        if folder not in LAYERS:
            problems.append(f"{rel}: core/{folder} is not a known layer ({', '.join(LAYERS)})")
            continue
        for line, name in includes(path):
            target = name.split("/")[0]
            where = f"{rel}:{line}: #include \"{name}\""
            if "/" not in name or target not in LAYERS:
                problems.append(f"{where} does not name a header of a layer folder")
            elif not (core / name).is_file():
                problems.append(f"{where} names no file in core/")
            elif not below_or_same(folder, target):
                relation = "beside" if LAYERS[target] == LAYERS[folder] else "above"
                problems.append(f"{where}: {folder} includes from {target}, a layer {relation} it")


def cmake_commands(text, command):
    """Argument lists of every `command(...)` call (no nested parentheses)."""
    text = re.sub(r"#[^\n]*", "", text)
    for match in re.finditer(command + r"\s*\(([^)]*)\)", text):
        yield match.group(1).split()


def library_dependencies(repo):
    """Our libraries and, for each, every library of ours it reaches."""
    direct = {}
    text = (repo / "CMakeLists.txt").read_text()
    ours = set(TARGET_OF.values())
    for args in cmake_commands(text, "target_link_libraries"):
        if args and args[0] in ours:
            direct.setdefault(args[0], set()).update(a for a in args[1:] if a in ours)
    reach = {}
    for target in ours:
        seen, todo = set(), [target]
        while todo:
            current = todo.pop()
            if current in seen:
                continue
            seen.add(current)
            todo.extend(direct.get(current, ()))
        reach[target] = seen
    return reach


def check_tests(repo, problems):
    tests = repo / "tests" / "native"
    cmake = tests / "CMakeLists.txt"
    if not cmake.is_file():
        problems.append("tests/native/CMakeLists.txt is missing")
        return
    text = cmake.read_text()
    reach = library_dependencies(repo)
    layer_of_target = {target: layer for layer, target in TARGET_OF.items()}
    sources = {}
    for args in cmake_commands(text, "add_(?:executable|library)"):
        if args:
            sources[args[0]] = [a for a in args[1:] if a.endswith((".cpp", ".cc"))]
    links = {}
    for args in cmake_commands(text, "target_link_libraries"):
        if args:
            links.setdefault(args[0], set()).update(a for a in args[1:] if a in layer_of_target)
    listed = set()
    for program, files in sources.items():
        linked = links.get(program, set())
        reachable = set()
        for target in linked:
            reachable |= {layer_of_target[t] for t in reach.get(target, {target})}
        needed = set()
        for file in files:
            listed.add(file)
            path = tests / file
            if not path.is_file():
                problems.append(f"tests/native/{file}: listed for {program} but missing")
                continue
            for line, name in includes(path):
                layer = name.split("/")[0]
                if "/" not in name or layer not in LAYERS:
                    if not (tests / name).is_file():
                        problems.append(f"tests/native/{file}:{line}: #include \"{name}\" names no file")
                    continue
                needed.add(layer)
                if layer not in reachable:
                    problems.append(f"tests/native/{file}:{line}: #include \"{name}\", but {program} "
                                    f"does not link {TARGET_OF[layer]}")
        for target in sorted(linked):
            layer = layer_of_target[target]
            if layer not in needed:
                problems.append(f"tests/native/CMakeLists.txt: {program} links {target}, which none of its "
                                f"sources includes from (they include: {', '.join(sorted(needed)) or 'nothing of ours'})")
                continue
            brought = [other for other in needed
                       if other != layer and layer in {layer_of_target[t] for t in reach[TARGET_OF[other]]}
                       and TARGET_OF[other] in linked]
            if brought:
                problems.append(f"tests/native/CMakeLists.txt: {program} links {target}, which "
                                f"{TARGET_OF[brought[0]]} already brings")
    for path in sorted(tests.glob("*_test.cpp")):
        if path.name not in listed:
            problems.append(f"tests/native/{path.name}: not built by any test program")


def main():
    repo = pathlib.Path(sys.argv[1])
    problems = []
    check_core(repo, problems)
    check_tests(repo, problems)
    if problems:
        print(f"native layers: {len(problems)} violation(s)")
        for problem in problems:
            print("  " + problem)
        return 1
    print("native layers: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
PY
