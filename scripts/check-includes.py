#!/usr/bin/env python3
"""Checks the layering of the sources: outside platform/ and sim/, code includes only the C++
standard library, the program's own headers and the few libraries listed here, never a system
or toolkit header (POSIX, Windows, Qt, curses, ...), and tests no platform in #if.

Tests and benchmarks (tests/, bench/) drive the toolkit and the system directly and may
include their headers; the #if rule holds for them too.

Usage: check-includes.py [SOURCE_ROOT]   (default: the checkout this script is in)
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

# Libraries that are neither system nor toolkit, by the start of their include paths.
LIBRARIES = (
    "CLI/",        # CLI11, roxu's options
    "nlohmann/",   # JSON output and the web page's messages
    "boost/",      # Boost.Beast and Asio, roxu serve's HTTP server
    "qrencode.h",  # roxu serve's address as a QR code on the terminal
)

# Files allowed a header beyond those, and which.
EXCEPTIONS = {
    # The full-screen terminal of roxu drive and its key codes.
    "cli/drive/DriveScreen.cpp": {"curses.h"},
    "cli/drive/DriveKeys.cpp": {"curses.h"},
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


def problems_of(root, path):
    program_code = not path.startswith(PLATFORM_FOLDERS + TEST_FOLDERS)
    allowed = EXCEPTIONS.get(path, set())
    text = (root / path).read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        if PLATFORM_CONDITION.match(line):
            yield number, f"{line.strip()}: no platform tests outside platform/"
        m = INCLUDE.match(line)
        if not m or not program_code:
            continue
        bracket, name = m.groups()
        if name in allowed:
            continue
        if bracket == "<":
            if name in STANDARD or name.startswith(LIBRARIES):
                continue
            yield number, f"<{name}> is a system or toolkit header; only platform/ includes those"
        elif not own_header(root, path, name):
            yield number, f'"{name}" is no file of the tree; only platform/ includes system headers'


def main():
    default = pathlib.Path(__file__).resolve().parent.parent
    root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else default
    found = 0
    for path in tracked_sources(root):
        if path.startswith(PLATFORM_FOLDERS):
            continue
        for number, problem in problems_of(root, path):
            print(f"check-includes: {path}:{number}: {problem}", file=sys.stderr)
            found += 1
    if found:
        print(f"check-includes: {found} place(s) break the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
