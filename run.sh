#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
. tools/install-deps.sh
zentrafel_install_deps

build=${ZENTRAFEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/app/zentrafel" ]; then
  exec "$build/app/zentrafel" "$@"
fi
echo "The program shell is not built yet: the libraries and tests are (run ./test.sh)."
