#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, sanitizer and end-to-end) in a private
# X server, D-Bus session and sound server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
bash tools/test-env.sh ctest --test-dir build --output-on-failure -j2 "$@"
