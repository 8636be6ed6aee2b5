#!/usr/bin/env python3
"""Checks that every #include in src/ points down the layers.

  platform/  includes nothing of ours but itself
  core/      the base: platform/ only
  the subsystems include the base and the subsystems below them, never app/
  app/       the session and the entry: anything
  Only ui/ and platform/ may include toolkit (FLTK, X11) or operating-system headers,
  or test for the operating system (#if on _WIN32, __linux__ ...): elsewhere
  the build picks *_win32.cpp / *_posix.cpp files instead.

Prints every offending file and include and exits 1 when there is one.
Usage: check_includes.py [source root]   (default: the src/ beside tests/)
"""
import pathlib
import re
import sys

BELOW = {
    "platform": set(),
    "core": {"platform"},
    "liveries": {"core", "platform"},
    "airports": {"liveries", "core", "platform"},
    "feed": {"airports", "liveries", "core", "platform"},
    "sim": {"airports", "liveries", "core", "platform"},
    "update": {"airports", "liveries", "core", "platform"},
    "traffic": {"feed", "sim", "airports", "liveries", "core", "platform"},
    "ui": {"core", "platform"},
}
OS_AND_TOOLKIT = re.compile(
    r"^(FL/|X11/|sys/|arpa/|netinet/|net/|linux/|windows\.h|winsock2?\.h|ws2tcpip\.h|shlobj\.h|"
    r"shellapi\.h|mmsystem\.h|io\.h|unistd\.h|fcntl\.h|poll\.h|pthread\.h|signal\.h|dirent\.h|"
    r"pwd\.h|dlfcn\.h|netdb\.h|ifaddrs\.h|termios\.h|spawn\.h)", re.IGNORECASE)
MAY_USE_OS = {"ui", "platform"}
OS_TEST = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__MINGW32__|__MINGW64__|_MSC_VER|__linux__|__unix__|__APPLE__)\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative: pathlib.PurePath) -> str:
    return relative.parts[0]


def check(src: pathlib.Path) -> list[str]:
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".cc"}:
            continue
        relative = path.relative_to(src)
        layer = layer_of(relative)
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if OS_TEST.match(line) and layer not in MAY_USE_OS:
                problems.append(f"src/{relative.as_posix()}:{number}: {line.strip()}: operating-system test outside ui/ and platform/")
                continue
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, target = match.groups()
            where = f"src/{relative.as_posix()}:{number}: #include {bracket}{target}{'>' if bracket == '<' else chr(34)}"
            if bracket == "<":
                if OS_AND_TOOLKIT.match(target) and layer not in MAY_USE_OS:
                    problems.append(f"{where}: operating-system or toolkit header outside ui/ and platform/")
                continue
            target_layer = target.split("/", 1)[0]
            if "/" not in target:
                problems.append(f"{where}: include by folder, as \"{layer}/{target}\"")
                continue
            if layer == "app" or target_layer == layer:
                continue
            if target_layer == "app":
                problems.append(f"{where}: {layer}/ must not include the session (app/)")
            elif layer in BELOW and target_layer not in BELOW[layer]:
                problems.append(f"{where}: {layer}/ may include only {', '.join(sorted(BELOW[layer])) or 'itself'}")
            elif layer not in BELOW:
                problems.append(f"{where}: {layer}/ is not a known layer")
    return problems


def main() -> int:
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2] / "src"
    problems = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include{'s' if len(problems) != 1 else ''} against the layers")
        return 1
    print(f"includes in {src.name}/ point down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
