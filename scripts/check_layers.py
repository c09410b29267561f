#!/usr/bin/env python3
"""The layer check: fails when a source file includes a header from a layer its library does not
link.

    check_layers.py SOURCE_ROOT [--links FILE]

Every source and header below the folders of the table is read; each quoted #include names a
header by its path from the top of the tree ("thumbs/cache_file.h"), so the header's layer is
found from that path with the same table. A file may include headers of its own layer and of the
layers the table allows it, nothing else; a folder or file the table does not know is an error too.

With --links, FILE holds one line per library, "target: linked;libraries" as the build declares
them, and the check also fails when a library's linked layers (followed through the libraries it
links) differ from the table's: an upward link, or an include the link line does not cover.
"""

import argparse
import fnmatch
import os
import re
import sys

# (layer, library target, files as patterns from the top of the tree, layers it may include).
# The first layer whose pattern matches a file owns it. Lower layers come first.
CORE = ["platform", "base", "imaging", "viewer", "browser", "thumbs", "options", "batch", "editing",
        "app", "scan"]
LAYERS = [
    ("platform", "corvane8_platform", ["platform/*"], []),
    ("base", "corvane8_base", ["base/*", "version.h"], ["platform"]),
    ("imaging", "corvane8_imaging", ["imaging/*"], ["base", "platform"]),
    ("viewer", "corvane8_viewer", ["viewer/*"], ["imaging", "base", "platform"]),
    # The tree and the folder dialog are widgets over the widget-free listing.
    ("browser_widgets", "corvane8_browser_widgets",
     ["browser/dir_tree.*", "browser/frm_folder_dlg.*"], ["browser", "base", "platform"]),
    ("browser", "corvane8_browser", ["browser/*"], ["base", "platform"]),
    ("thumbs", "corvane8_thumbs", ["thumbs/*"],
     ["viewer", "imaging", "browser", "base", "platform"]),
    # The options dialog over its widget-free state and sample.
    ("options_widgets", "corvane8_options_widgets", ["options/frm_options.*"],
     ["options", "thumbs", "viewer", "imaging", "browser", "base", "platform"]),
    ("options", "corvane8_options", ["options/*"],
     ["thumbs", "viewer", "imaging", "browser", "base", "platform"]),
    # The batch dialog: its logic and file work, then the window over them.
    ("batch_widgets", "corvane8_batch_widgets", ["batch/frm_*"],
     ["batch", "browser_widgets", "thumbs", "viewer", "imaging", "browser", "base", "platform"]),
    ("batch", "corvane8_batch", ["batch/*"],
     ["thumbs", "viewer", "imaging", "browser", "base", "platform"]),
    # Crop, adjustments, saving and the clipboard: the dialogs over their widget-free logic.
    ("editing_widgets", "corvane8_editing_widgets",
     ["editing/frm_*", "editing/save_dialog.*"], ["editing", "viewer", "imaging", "base", "platform"]),
    ("editing", "corvane8_editing", ["editing/*"], ["viewer", "imaging", "base", "platform"]),
    # Scanning through SANE: the dialogs over the widget-free devices and scan.
    ("scan_widgets", "corvane8_scan_widgets", ["scan/frm_*"], ["scan", "imaging", "base", "platform"]),
    ("scan", "corvane8_scan", ["scan/*"], ["imaging", "base", "platform"]),
    ("mainwin", "corvane8_mainwin", ["mainwin/*"],
     ["options_widgets", "options", "batch_widgets", "batch", "editing_widgets", "editing",
      "scan_widgets", "scan",
      "thumbs", "viewer", "imaging", "browser_widgets", "browser", "base", "platform"]),
    ("app_widgets", "corvane8_app_widgets", ["app/frm_splash.*"], ["base", "platform"]),
    # The program's main(): the composition root, over everything.
    ("program", "corvane8", ["app/main.cpp"],
     ["app", "app_widgets", "mainwin", "scan_widgets", "scan", "options_widgets", "options", "batch_widgets", "batch",
      "editing_widgets", "editing", "thumbs", "viewer", "imaging", "browser_widgets",
      "browser", "base", "platform"]),
    ("app", "corvane8_app", ["app/*"], ["imaging", "base", "platform"]),
    # Tests, benchmarks and fuzz targets link the core; only the widget tests and the window's
    # own benchmarks link the windows.
    ("gui_tests", None, ["tests/gui/*", "bench/window_*"],
     ["tests", "program", "app", "app_widgets", "mainwin", "scan_widgets", "scan", "options_widgets", "options",
      "batch_widgets", "batch", "editing_widgets", "editing", "thumbs", "viewer", "imaging",
      "browser_widgets", "browser", "base", "platform"]),
    ("tests", None, ["tests/*", "bench/*", "fuzz/*"], CORE),
]
FOLDERS = ["platform", "base", "imaging", "viewer", "browser", "thumbs", "options", "batch",
           "editing", "scan", "mainwin", "app",
           "tests", "bench", "fuzz"]
SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    for name, _target, patterns, _allowed in LAYERS:
        if any(fnmatch.fnmatchcase(path, p) for p in patterns):
            return name
    return None


def allowed_of(name):
    for layer, _target, _patterns, allowed in LAYERS:
        if layer == name:
            return set(allowed) | {name}
    raise KeyError(name)


def check_includes(root):
    problems = []
    for folder in FOLDERS:
        for dirpath, _dirs, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                if not f.endswith(SOURCE_SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/")
                layer = layer_of(rel)
                if layer is None:
                    problems.append(f"{rel}: no layer in the table owns this file")
                    continue
                allowed = allowed_of(layer)
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        target = layer_of(header)
                        if target is None:
                            problems.append(f'{rel}:{number}: "{header}" is in no layer of the table')
                        elif target not in allowed:
                            problems.append(
                                f'{rel}:{number}: "{header}" belongs to {target}, which {layer} '
                                f'may not include (it may include: {", ".join(sorted(allowed))})')
    return problems


def check_links(links_file):
    declared = {}
    with open(links_file, encoding="utf-8") as text:
        for line in text:
            if ":" in line:
                target, libs = line.split(":", 1)
                declared[target.strip()] = [l for l in libs.strip().split(";") if l]
    layer_by_target = {t: name for name, t, _p, _a in LAYERS if t}

    def reach(target, seen):
        for lib in declared.get(target, []):
            if lib in layer_by_target and lib not in seen:
                seen.add(lib)
                reach(lib, seen)
        return seen

    problems = []
    for name, target, _patterns, allowed in LAYERS:
        if not target:
            continue
        if target not in declared:
            problems.append(f"{target}: the build declares no such library ({name})")
            continue
        linked = {layer_by_target[t] for t in reach(target, set())}
        if name in linked:
            problems.append(f"{target}: its links lead back to itself (a cycle)")
            linked.discard(name)
        extra = sorted(linked - set(allowed))
        missing = sorted(set(allowed) - linked)
        if extra:
            problems.append(f"{target}: links {', '.join(extra)}, which the table does not "
                            f"allow {name} to use")
        if missing:
            problems.append(f"{target}: does not link {', '.join(missing)}, which the table "
                            f"lets {name} include")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("--links")
    args = parser.parse_args()
    problems = check_includes(args.root)
    if args.links:
        problems += check_links(args.links)
    for p in problems:
        print(f"layer check: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
