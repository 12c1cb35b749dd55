#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, sanitizer and end-to-end) in a private
# X server, D-Bus session and sound server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# CI treats warnings as errors; a packager's own build does not.
bash tools/build.sh -DVARNEL_WERROR=ON
# An optimised build of the program beside the tested one, so that warnings that only show
# at -O3 (and release-only breakage) are caught too. Tests and benchmarks are left out.
VARNEL_BUILD_DIR=build-release VARNEL_BUILD_TYPE=Release \
  bash tools/build.sh -DVARNEL_WERROR=ON -DVARNEL_TESTS=OFF -DVARNEL_BENCH=OFF
bash tools/test-env.sh ctest --test-dir build --output-on-failure -j2 "$@"
