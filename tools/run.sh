#!/usr/bin/env bash
# Sets up, builds and starts Varnel. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
exec ./build/src/main/varnel "$@"
