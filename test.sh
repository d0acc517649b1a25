#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. tools/install-deps.sh
zentrafel_install_deps

build=${ZENTRAFEL_BUILD_DIR:-build}
jobs=$(nproc)
. tools/configure.sh
zentrafel_configure "$build"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "$@"
