#!/usr/bin/env bash
# Builds the launcher and runs it from its deployable folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target lorn_launcher
bash scripts/with-display.sh build/release/launcher/lorn_launcher_zizez.exe "$@"
