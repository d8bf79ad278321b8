#!/usr/bin/env python3
"""Checks the engine's layers against the table in the README.

Every `#include "engine/<module>/..."` in engine/<module>/ must name the
module itself or one the README's table lets it include, and every
`lornfell_<module>` a module's CMakeLists.txt links must be allowed too.
Exits non-zero with one line per violation.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
readme = (root / "README.md").read_text(encoding="utf-8")

# | `2d` | `base`, `platform`, `renderer` |   (rows of the "may include" table)
allowed = {}
section = readme.split("### Which module may include which", 1)
if len(section) != 2:
    sys.exit("README.md has no 'Which module may include which' table")
for line in section[1].splitlines():
    if line.startswith("#"):
        break
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) != 2 or not cells[0].startswith("`"):
        continue
    module = cells[0].strip("`")
    allowed[module] = set(re.findall(r"`([^`]+)`", cells[1]))

modules = sorted(p.name for p in (root / "engine").iterdir() if p.is_dir())
problems = []
missing = [m for m in modules if m not in allowed]
if missing:
    problems.append(f"modules missing from the README table: {', '.join(missing)}")

include = re.compile(r'^\s*#\s*include\s*"engine/([^/"]+)/')
for module in modules:
    permitted = allowed.get(module, set()) | {module}
    for source in sorted((root / "engine" / module).rglob("*")):
        if source.suffix not in (".h", ".hpp", ".cpp", ".c"):
            continue
        for number, text in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            match = include.match(text)
            if match and match.group(1) not in permitted:
                problems.append(f"{source.relative_to(root)}:{number}: {module} includes {match.group(1)}")
    cmake = root / "engine" / module / "CMakeLists.txt"
    if cmake.exists():
        for linked in re.findall(r"\blornfell_(\w+)", cmake.read_text(encoding="utf-8")):
            if linked in modules and linked not in permitted:
                problems.append(f"{cmake.relative_to(root)}: {module} links {linked}")

# Nothing below the backend may talk to OpenGL itself.
gl = re.compile(r"\bgl[A-Z]\w*\s*\(")
for source in sorted((root / "engine").rglob("*.cpp")):
    rel = source.relative_to(root).as_posix()
    if rel.startswith("engine/renderer/backend/") or rel == "engine/app/GLViewImpl.cpp":
        continue
    for number, text in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
        code = text.split("//", 1)[0]
        for call in gl.findall(code):
            if not call.startswith("glfw"):
                problems.append(f"{rel}:{number}: OpenGL call outside the backend: {call.strip()}")

# The operating system's half of the platform lives in folders named by what
# they depend on; each may include only the folders its row of the README's
# second table names. Everything else (the portable code of the engine and
# the launcher) includes no OS folder and no operating-system header, so a
# second system's folder drops in beside the others. Files named after a
# system (FooLinux.cpp, FooWin32.cpp ...) belong to that system.
os_section = readme.split("### Which platform folder may include which", 1)
if len(os_section) != 2:
    problems.append("README.md has no 'Which platform folder may include which' table")
    os_allowed = {}
else:
    os_allowed = {}
    for line in os_section[1].splitlines():
        if line.startswith("#"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not cells[0].startswith("`"):
            continue
        os_allowed[cells[0].strip("`").strip("/")] = set(re.findall(r"`([^`]+)`", cells[1]))
platform_root = root / "engine" / "platform"
for folder in sorted(p.name for p in platform_root.iterdir() if p.is_dir()):
    if folder not in os_allowed:
        problems.append(f"engine/platform/{folder}/ missing from the README's platform folder table")

os_include = re.compile(r'^\s*#\s*include\s*"engine/platform/([^/"]+)/')
os_header = re.compile(
    r'^\s*#\s*include\s*<(unistd\.h|fcntl\.h|dirent\.h|spawn\.h|poll\.h|pwd\.h|grp\.h|dlfcn\.h'
    r'|iconv\.h|termios\.h|pthread\.h|sys/[^>]+|linux/[^>]+|X11/[^>]+|fontconfig/[^>]+'
    r'|windows\.h|winsock2?\.h|shlobj\.h|shellapi\.h|io\.h|direct\.h)>')
system_named = re.compile(r"(Linux|Posix|X11|Win32)\.(cpp|h)$")
for source in sorted(list((root / "engine").rglob("*")) + list((root / "src").rglob("*"))):
    if source.suffix not in (".h", ".hpp", ".cpp", ".c"):
        continue
    rel = source.relative_to(root).as_posix()
    parts = source.relative_to(root).parts
    in_os_folder = len(parts) > 3 and parts[0] == "engine" and parts[1] == "platform"
    folder = parts[2] if in_os_folder else None
    portable = not in_os_folder and not system_named.search(source.name)
    for number, text in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
        match = os_include.match(text)
        if match:
            target = match.group(1)
            if folder is None and portable:
                problems.append(f"{rel}:{number}: portable code includes engine/platform/{target}/")
            elif folder is not None and target != folder and target not in os_allowed.get(folder, set()):
                problems.append(f"{rel}:{number}: platform/{folder} includes platform/{target}")
        if portable and os_header.match(text):
            problems.append(f"{rel}:{number}: portable code includes an operating-system header: {text.strip()}")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
