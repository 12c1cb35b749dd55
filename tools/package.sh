#!/usr/bin/env bash
# Builds the Debian package from a release build in build-release/ (or $VARNEL_BUILD_DIR):
#   bash tools/package.sh            # writes build-release/varnel_<version>_<arch>.deb
# Only the program and its data are built; the tests and benchmarks are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VARNEL_BUILD_DIR:-build-release}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNEL_TESTS=OFF -DVARNEL_BENCH=OFF "$@" >/dev/null
cmake --build "$dir" --target package
ls "$dir"/*.deb
