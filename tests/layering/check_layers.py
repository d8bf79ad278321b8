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

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
