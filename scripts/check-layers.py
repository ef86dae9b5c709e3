#!/usr/bin/env python3
"""The layer check of the test command: includes point down the layers, and Qt stays where
the window is. Exits 1 listing every offender. The tables below are the rules; edit them
when a folder moves or a layer gains a dependency."""
import os
import re
import sys

# Layer -> the other layers its files may include. A layer always includes itself. A
# layer missing here is an offence of its own, so a new folder gets a row.
ALLOWED = {
    "platform/text": [],
    "platform/fs": ["platform/text"],
    "platform/winmsg": [],
    "platform/process": ["platform/text"],
    "platform/dialogi": ["platform/text"],
    "platform/gui": ["platform/text", "platform/dialogi"],
    "platform/machine": ["platform/fs"],
    "platform/host": ["platform/fs"],
    "platform/winsock": ["platform/winmsg"],
    "net/foundation": ["platform/winsock", "platform/winmsg"],
    "net/mail": ["net/foundation", "platform/winsock", "platform/winmsg"],
    "net/terminal": ["net/foundation", "platform/winsock", "platform/winmsg"],
    "app/core": ["platform/text", "platform/fs", "platform/process", "platform/machine", "platform/dialogi"],
    "app/skorki": ["app/core", "platform/text", "platform/fs", "platform/gui", "platform/dialogi"],
    "app/tools": ["app/core", "platform/text", "platform/fs", "platform/machine", "platform/host",
                  "platform/dialogi", "net/foundation", "net/mail"],
    "app/shell": ["app/core", "app/skorki", "app/tools", "net/mail", "platform/text", "platform/fs",
                  "platform/process", "platform/machine", "platform/dialogi", "platform/gui",
                  "platform/winmsg"],
    "tools/kbpack": ["app/core", "platform/fs", "platform/process"],
    "tools/termmaps": ["net/terminal"],
    "tools/docs": [],
    "tools/skins": [],
}
ANYTHING = ["tests", "bench"]  # folders whose files may include any layer

# Layers without Qt: no <Q...>, <Qt...> or ui_*.h include.
GUI_FREE = [layer for layer in ALLOWED if layer.startswith("net/") or
            (layer.startswith("platform/") and layer != "platform/gui")] + [
                "app/core", "app/tools", "tools/kbpack", "tools/termmaps"]

# Targets without Qt: their link lines name no Qt and no target outside this list.
GUI_FREE_TARGETS = [
    "velkord_text", "velkord_fs", "velkord_process", "velkord_dialogi", "velkord_machine", "velkord_host",
    "velkord_winmsg", "velkord_winsock", "velkord_net_foundation", "velkord_net_mail",
    "velkord_net_terminal_maps", "velkord_net_terminal", "velkord_core", "velkord_tools",
    "velkord_test_support", "velkord-kbpack", "velkord-termmaps",
]

SOURCES = re.compile(r"\.(h|hpp|c|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT_HEADER = re.compile(r"Q[A-Za-z]")  # <QString>, <QtCore/QString>
UI_HEADER = re.compile(r"ui_\w+\.h$")  # a form compiled by uic
LINK = re.compile(r"\btarget_link_libraries\s*\(\s*([^\s)]+)([^)]*)\)", re.S)
TEST = re.compile(r"\bvelkord_test\s*\(\s*([^\s)]+)([^)]*)\)", re.S)
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


def layer_of(path):  # a layer is a folder: the first two parts of a path
    return "/".join(path.split("/")[:2])


TOPS = {layer.split("/")[0] for layer in ALLOWED} | set(ANYTHING)


def check_sources(root, offences):
    for top in sorted(TOPS):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not SOURCES.search(name):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                check_file(path, text, offences)


def check_file(path, text, offences):
    layer = layer_of(path)
    anything = path.split("/")[0] in ANYTHING
    if not anything and layer not in ALLOWED:
        offences.append(f"{path}: layer {layer} has no row in ALLOWED")
        return
    for quote, header in INCLUDE.findall(text):
        shown = f"<{header}>" if quote == "<" else f'"{header}"'
        qt = (quote == "<" and QT_HEADER.match(header)) or UI_HEADER.match(os.path.basename(header))
        if qt and layer in GUI_FREE:
            offences.append(f"{path}: Qt in a GUI-free layer ({layer}): {shown}")
        if quote != '"' or anything or header.split("/")[0] not in TOPS:
            continue
        target = layer_of(header)
        if target != layer and target not in ALLOWED[layer]:
            offences.append(f"{path}: {layer} may not include {target}: {shown}")


def check_cmake(root, offences):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in (".git", "build") and not d.startswith("build-"))
        if "CMakeLists.txt" not in files:
            continue
        path = os.path.relpath(os.path.join(folder, "CMakeLists.txt"), root)
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        check_links(path, text, offences)


def check_links(path, text, offences):
    for target, items in LINK.findall(text):
        if target in GUI_FREE_TARGETS:
            check_items(path, target, items.split(), offences)
    # A test of GUI-free libraries alone needs no Qt either (test support is no library under
    # test: a test of the started program may use Qt to look at it).
    for name, args in TEST.findall(text):
        words = args.split()
        if "LIBS" not in words:
            continue
        libs = words[words.index("LIBS") + 1:]
        libs = libs[:next((i for i, w in enumerate(libs) if w in ("LABELS", "SOURCES", "SLOW")), len(libs))]
        ours = [lib for lib in libs if lib.startswith("velkord") and lib != "velkord_test_support"]
        if ours and all(lib in GUI_FREE_TARGETS for lib in ours):
            check_items(path, f"test {name}", libs, offences)
            if "GUI" in words[:words.index("LIBS")]:
                offences.append(f"{path}: test {name} of GUI-free targets is built as GUI (Qt)")


def check_items(path, target, items, offences):
    for item in items:
        if item in KEYWORDS:
            continue
        if re.match(r"(Qt\d*::|\$\{Qt|\$\{QT)", item, re.I):
            offences.append(f"{path}: GUI-free {target} links Qt: {item}")
        elif item.startswith("velkord") and item not in GUI_FREE_TARGETS:
            offences.append(f"{path}: GUI-free {target} links {item}, which is not GUI-free")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    offences = []
    check_sources(root, offences)
    check_cmake(root, offences)
    if offences:
        print("Layer check failed: dependencies must point down the layers and Qt stay in the GUI "
              "layers (tables in scripts/check-layers.py).", file=sys.stderr)
        for offence in offences:
            print("  " + offence, file=sys.stderr)
        return 1
    print(f"Layer check: {len(ALLOWED)} layers, no offender.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
