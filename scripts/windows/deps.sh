#!/usr/bin/env bash
# The Windows targets of scripts/deps.sh, which builds the third-party
# libraries for every target with one recipe:
#
#   scripts/windows/deps.sh x86_64-w64-mingw32|i686-w64-mingw32 [LIBRARY...]
set -euo pipefail
case "${1:-}" in
  x86_64-w64-mingw32 | i686-w64-mingw32) ;;
  *)
    echo "usage: $0 x86_64-w64-mingw32|i686-w64-mingw32 [LIBRARY...]" >&2
    exit 2
    ;;
esac
exec "$(dirname "${BASH_SOURCE[0]}")/../deps.sh" "$@"
