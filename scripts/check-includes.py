#!/usr/bin/env python3
"""Checks the layering of the sources: outside platform/ and sim/, code includes only the C++
standard library, the program's own headers and the few libraries listed here, never a system
or toolkit header (POSIX, Windows, Qt, curses, ...), and tests no platform in #if. And every
folder includes the program's own headers only from the folders the table LAYERS allows it.

Tests and benchmarks (tests/, bench/) drive the toolkit and the system directly and may
include their headers and any folder's; the #if rule holds for them too.

Usage: check-includes.py [SOURCE_ROOT]   (default: the checkout this script is in)
       check-includes.py --self-test     (the layer rule against a table of cases)
       check-includes.py --picture       (the folders drawn from LAYERS, as README.md shows them)
Exits 1 and names each place when something breaks the rules.
"""
import pathlib
import re
import subprocess
import sys

# The C++20 standard library, C compatibility headers included.
STANDARD = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())

# Libraries that are neither system nor toolkit, by the start of their include paths, and the
# folders that may use each: the core stays free of the command line's and the web server's.
LIBRARIES = {
    "CLI/": ("cli/", "sim/"),     # CLI11, roxu's and roxu-sim's options
    "nlohmann/": ("",),           # JSON output and the web page's messages, anywhere
    "boost/": ("cli/serve/",),    # Boost.Beast and Asio, roxu serve's HTTP server
    "qrencode.h": ("cli/serve/",),  # roxu serve's address as a QR code on the terminal
    "pybind11/": ("python/",),    # the roxu module for Python
}


def library_allowed(path, name):
    return any(name.startswith(prefix) and path.startswith(folders)
               for prefix, folders in LIBRARIES.items())


# Files allowed a header beyond those, and which.
EXCEPTIONS = {
    # The full-screen terminal of roxu drive and its key codes.
    "cli/drive/DriveScreen.cpp": {"curses.h"},
    "cli/drive/DriveKeys.cpp": {"curses.h"},
}

# Which folders the code of each folder may include, besides its own. Arrows point from user to
# used, and nothing points upward:
#   front ends: app/ + ui/ (the panel), cli/ (roxu; drive/, serve/ and mqtt/ beside each
#   other), python/ (the roxu module), sim/
#   -> robots/ (the core) -> catalogue/ -> link/ -> res/ -> platform/
# A file belongs to the longest folder of the table its path starts with.
CORE = ("robots", "catalogue", "link", "res", "platform")
LAYERS = {
    "app": ("ui", "catalogue", "link", "res", "platform"),
    "ui": ("catalogue", "link", "res", "platform"),
    # roxu's shared part: main, the command table, the running of a command.
    "cli": CORE,
    # One file a command: the shared part, and the front ends that are programs of their own.
    "cli/commands": ("cli", "cli/drive", "cli/serve", "cli/mqtt") + CORE,
    # The terminal, the web server and the MQTT bridge: none includes another.
    "cli/drive": ("cli",) + CORE,
    "cli/serve": ("cli",) + CORE,
    "cli/mqtt": ("cli",) + CORE,
    # The module for Python binds the core as it stands; it is no part of roxu.
    "python": CORE,
    "sim": ("link", "res", "platform"),
    "robots": ("catalogue", "link", "res", "platform"),
    "catalogue": ("link", "res", "platform"),
    "link": ("res", "platform"),
    "res": ("platform",),
    "platform": (),
}

# The folders that stand between the program and the system.
PLATFORM_FOLDERS = ("platform/", "sim/")
# The folders that test or measure the program through the toolkit and the system.
TEST_FOLDERS = ("tests/", "bench/")

SOURCE_ENDINGS = (".cpp", ".h", ".hpp", ".cc", ".c", ".hh", ".hxx", ".cxx", ".ipp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include(?:_next)?\s*([<"])([^>"]+)[>"]')
# Conditions on the platform, the compiler's target or the toolkit.
PLATFORM_CONDITION = re.compile(
    r"^\s*#\s*(?:if|ifdef|ifndef|elif|elifdef|elifndef)\b.*\b("
    r"_WIN32|_WIN64|WIN32|_WINDOWS|__WINDOWS__|__MINGW32__|__MINGW64__|__CYGWIN__|_MSC_VER|"
    r"__linux__|__linux|linux|__unix__|__unix|unix|__APPLE__|__MACH__|__FreeBSD__|_POSIX_VERSION|"
    r"Q_OS_\w+|Q_WS_\w+|QT_VERSION|WINVER|_WIN32_WINNT)\b")


def tracked_sources(root):
    out = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True,
                         capture_output=True).stdout.decode()
    return sorted(p for p in out.split("\0") if p.endswith(SOURCE_ENDINGS))


def own_header(root, path, name):
    """Whether a quoted include names a file of the tree (from the root or beside the file)."""
    return (root / name).is_file() or (root / path).parent.joinpath(name).is_file()


def layer_of(path):
    """The folder of LAYERS that path belongs to, or None (tests, scripts, ...)."""
    best = None
    for folder in LAYERS:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def layer_problem(path, name):
    """Why path may not include the program's own header name, or None."""
    user, used = layer_of(path), layer_of(name)
    if user is None or used is None or used == user or used in LAYERS[user]:
        return None
    return f'"{name}": {user}/ does not include {used}/ (see LAYERS)'


def problems_of(root, path):
    platform_code = path.startswith(PLATFORM_FOLDERS)
    program_code = not path.startswith(PLATFORM_FOLDERS + TEST_FOLDERS)
    allowed = EXCEPTIONS.get(path, set())
    text = (root / path).read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        if not platform_code and PLATFORM_CONDITION.match(line):
            yield number, f"{line.strip()}: no platform tests outside platform/"
        m = INCLUDE.match(line)
        if not m:
            continue
        bracket, name = m.groups()
        # Every folder of the table keeps to its layer, platform/ and sim/ included.
        if bracket == '"' and (problem := layer_problem(path, name)) is not None:
            yield number, problem
        if not program_code or name in allowed:
            continue
        if bracket == "<":
            if name in STANDARD or library_allowed(path, name):
                continue
            if name.startswith(tuple(LIBRARIES)):
                yield number, f"<{name}> is not for {path.rsplit('/', 1)[0]}/ (see LIBRARIES)"
                continue
            yield number, f"<{name}> is a system or toolkit header; only platform/ includes those"
        elif not own_header(root, path, name):
            yield number, f'"{name}" is no file of the tree; only platform/ includes system headers'


# The layer rule against cases where it must hold and where it must refuse, so that a slip in
# the table or the rule shows at once: (file, included header, allowed).
SELF_TEST = (
    ("cli/commands/RoxuRun.cpp", "robots/Routine.h", True),
    ("cli/commands/RoxuDrive.cpp", "cli/drive/DriveScreen.h", True),
    ("cli/serve/ServeRobot.cpp", "cli/drive/DriveControl.h", False),
    ("cli/drive/DriveScreen.cpp", "cli/serve/WebServer.h", False),
    ("cli/commands/RoxuMqtt.cpp", "cli/mqtt/MqttCommand.h", True),
    ("cli/mqtt/MqttBridge.cpp", "robots/RobotSession.h", True),
    ("cli/mqtt/MqttBridge.cpp", "platform/Mqtt.h", True),
    ("cli/mqtt/MqttOrders.cpp", "cli/serve/CommandQueue.h", False),
    ("cli/mqtt/MqttBridge.cpp", "cli/drive/KeyHold.h", False),
    ("cli/serve/ServeRobot.cpp", "cli/mqtt/MqttOrders.h", False),
    ("robots/RobotSession.cpp", "cli/mqtt/MqttDevice.h", False),
    ("cli/CommandRun.cpp", "cli/drive/DriveScreen.h", False),
    ("robots/RobotSession.cpp", "cli/drive/KeyHold.h", False),
    ("robots/Routine.cpp", "ui/ControlPanelDlg.h", False),
    ("robots/Troupe.cpp", "app/RobotApp.h", False),
    ("robots/Troupe.cpp", "link/RobotLink.h", True),
    ("catalogue/ActionBrowser.cpp", "robots/Vocabulary.h", False),
    ("link/RobotLink.cpp", "catalogue/Catalogue.h", False),
    ("res/Resource.cpp", "link/RobotLink.h", False),
    ("platform/qt/QtDialog.cpp", "ui/AddressDlg.h", False),
    ("sim/SimServer.cpp", "robots/Troupe.h", False),
    ("ui/ControlPanelDlg.cpp", "cli/Roxu.h", False),
    ("app/RobotApp.cpp", "ui/AddressDlg.h", True),
    ("tests/unit/robots/TroupeTest.cpp", "cli/Roxu.h", True),
    ("python/RoxuModule.cpp", "robots/RobotSession.h", True),
    ("python/RoxuModule.cpp", "link/RobotLink.h", True),
    ("python/RoxuModule.cpp", "cli/CommandRun.h", False),
    ("python/RoxuModule.cpp", "ui/ControlPanelDlg.h", False),
    ("cli/commands/RoxuRun.cpp", "python/RobotGroup.h", False),
    ("robots/Troupe.cpp", "python/RobotGroup.h", False),
)


def rank(folder, seen=()):
    """How high a folder stands: one above the highest folder it uses."""
    return 1 + max((rank(f, seen + (folder,)) for f in LAYERS[folder]), default=-1)


def picture():
    """The folders, highest first, one row a level, each row using only the rows below it."""
    levels = {}
    for folder in LAYERS:
        levels.setdefault(rank(folder), []).append(folder + "/")
    lines = []
    for level in sorted(levels, reverse=True):
        lines.append("  ".join(sorted(levels[level])))
        lines.append("  |")
    lines.pop()
    lines.append("")
    for folder in sorted(LAYERS, key=lambda f: (-rank(f), f)):
        used = " ".join(f + "/" for f in LAYERS[folder]) or "(nothing of the program)"
        lines.append(f"{folder + '/':<14} -> {used}")
    return "\n".join(lines) + "\n"


# README.md shows the picture between these lines, and it must be the one the table draws.
README_START = "<!-- folders: scripts/check-includes.py --picture -->\n```\n"
README_END = "```\n"


def readme_problem(root):
    text = (root / "README.md").read_text(encoding="utf-8")
    start = text.find(README_START)
    if start < 0:
        return "README.md: no picture of the folders (run check-includes.py --picture)"
    start += len(README_START)
    end = text.find(README_END, start)
    if text[start:end] != picture():
        return "README.md: the picture of the folders differs from LAYERS (--picture draws it)"
    return None


def self_test():
    wrong = [(f, h, ok) for f, h, ok in SELF_TEST if (layer_problem(f, h) is None) != ok]
    for f, h, ok in wrong:
        print(f"check-includes: self-test: {f} including {h} should be "
              f"{'allowed' if ok else 'refused'}", file=sys.stderr)
    return 1 if wrong else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if sys.argv[1:] == ["--picture"]:
        sys.stdout.write(picture())
        return 0
    default = pathlib.Path(__file__).resolve().parent.parent
    root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else default
    found = 0
    for path in tracked_sources(root):
        for number, problem in problems_of(root, path):
            print(f"check-includes: {path}:{number}: {problem}", file=sys.stderr)
            found += 1
    if (problem := readme_problem(root)) is not None:
        print(f"check-includes: {problem}", file=sys.stderr)
        found += 1
    if found:
        print(f"check-includes: {found} place(s) break the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
