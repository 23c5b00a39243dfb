#!/usr/bin/env bash
# Configures and builds into build/ (Ninja, RelWithDebInfo); SLABKIT_BUILD_DIR names
# another folder (the sanitizer builds of scripts/test.sh use their own). Arguments go
# to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SLABKIT_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
