#!/usr/bin/env bash
# Builds Varnel and its end-to-end tools, then measures latency, idle and load in a
# private X server, session bus and sound server. Options go to measure.py
# (--count, --seconds, --skip-latency, --skip-load).
#   bash tools/measure/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${VARNEL_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${VARNEL_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$dir" --target varnel varnel-onsets varnel-e2e-tray varnel-e2e-keys
bash tools/test-env.sh python3 tools/measure/measure.py \
  --varnel "$dir/src/main/varnel" --tools "$dir/tests/e2e" "$@"
