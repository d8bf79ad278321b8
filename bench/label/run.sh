#!/usr/bin/env bash
# Label benchmark: what one change of a visible status line costs (the text
# set plus the next frame's layout and draw), in a real window, once the
# glyphs are in the atlas; and the first frame of a string with new glyphs.
#   BUILD_DIR  build folder (default: the release preset's build/release)
#   FRAMES     frames with a change (and as many without) (default 4000)
#   FONT       TrueType font (default: Debian's WenQuanYi Micro Hei: CJK, Latin and digits)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
bench_build bench_label_update
font=${FONT:-/usr/share/fonts/truetype/wqy/wqy-microhei.ttc}
bash scripts/with-display.sh "$bench_build_dir/bench/label/bench_label_update" "$font" "${FRAMES:-4000}"
