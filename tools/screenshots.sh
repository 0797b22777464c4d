#!/usr/bin/env bash
# Remakes docs/screenshots/*.png from the real windows of both programs,
# grabbed offscreen on the sample project of docs/dry-run.md; the updater
# runs a transfer against the boot loader simulator for its two pictures.
#   tools/screenshots.sh            build into build-shots/ and grab
#   JOBS=4 tools/screenshots.sh     fewer build jobs
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=build-shots
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGW_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target gw_screenshots bootsim
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false' \
  "$build/bin/gw_screenshots" --out docs/screenshots --bootsim "$build/bin/bootsim" >/dev/null
ls docs/screenshots
