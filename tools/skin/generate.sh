#!/usr/bin/env bash
# Redraws every skin image into resources/skin/ and rewrites resources/skin.qrc; draws
# the program's icon into resources/icons/hicolor/ (installed into the icon theme).
# Needs Qt 6 (qt6-base-dev) and the CJK font fonts-wqy-microhei.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/skin-generator"
cmake -S "$root/tools/skin" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null
rm -rf "$root/resources/skin" "$root/resources/icons"
mkdir -p "$root/resources/skin"
QT_QPA_PLATFORM=offscreen "$build/skin_generator" "$root/resources"
