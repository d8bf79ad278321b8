#!/usr/bin/env python3
"""Checks the engine's layers against the table in the README.

Every `#include "engine/<module>/..."` in engine/<module>/ must name the
module itself or one the README's table lets it include, and every
`lornfell_<module>` a module's CMakeLists.txt links must be allowed too.
The installer core stays on base and platform.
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

# The installer core (installer_core_sources in src/installer/CMakeLists.txt)
# stands on base and platform alone: its files include those two modules, one
# another, the standard library, zlib, minizip and OpenSSL, and never an
# operating system's header; its library links nothing else of ours.
installer = root / "src" / "installer"
installer_cmake = (installer / "CMakeLists.txt").read_text(encoding="utf-8")
core_list = re.search(r"set\(installer_core_sources\s+([^)]*)\)", installer_cmake)
if not core_list:
    problems.append("src/installer/CMakeLists.txt: no installer_core_sources list")
else:
    core_modules = {"base", "platform"}
    third_party = {"zlib.h", "unzip.h"}
    quoted_include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
    angle_include = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
    pending = []
    for name in core_list.group(1).split():
        pending.append(installer / name)
        header = (installer / name).with_suffix(".h")
        if header.exists():
            pending.append(header)
    seen = set()
    while pending:
        source = pending.pop()
        if source in seen:
            continue
        seen.add(source)
        rel = source.relative_to(root).as_posix()
        if not source.exists():
            problems.append(f"{rel}: listed in the installer core but missing")
            continue
        for number, text in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            match = quoted_include.match(text)
            if match:
                target = match.group(1)
                parts = target.split("/")
                if parts[0] == "engine" and len(parts) > 2 and parts[1] in core_modules:
                    continue
                if target.startswith("src/installer/") and len(parts) == 3:
                    pending.append(root / target)
                    continue
                problems.append(f"{rel}:{number}: the installer core includes {target}")
                continue
            match = angle_include.match(text)
            if match:
                target = match.group(1)
                standard = "/" not in target and "." not in target
                if standard or target in third_party or target.startswith("openssl/"):
                    continue
                problems.append(f"{rel}:{number}: the installer core includes <{target}>")
    links = re.search(r"target_link_libraries\(lornfell_installer_core\s+([^)]*)\)", installer_cmake)
    for linked in re.findall(r"\blornfell(?:_|::)(\w+)", links.group(1) if links else ""):
        if linked not in core_modules | {"options"}:
            problems.append(f"src/installer/CMakeLists.txt: the installer core links {linked}")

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
    r'|iconv\.h|arpa/[^>]+|netinet/[^>]+|netdb\.h|termios\.h|pthread\.h|sys/[^>]+|linux/[^>]+|X11/[^>]+|fontconfig/[^>]+'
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
