#!/usr/bin/env bash
# Configures and builds Varnel into build/ (or $VARNEL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VARNEL_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${VARNEL_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$dir"
