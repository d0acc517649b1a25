#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with the
# example incidents of examples/ (see the README). A ZENTRAFEL_SCRIPT set by
# the caller is kept.
set -euo pipefail
cd "$(dirname "$0")"
. tools/install-deps.sh
zentrafel_install_deps

build=${ZENTRAFEL_BUILD_DIR:-build}
# The same configuration as test.sh, so that neither rebuilds the other's
# work; only the program and its scripting client are built here.
. tools/configure.sh
zentrafel_configure "$build"
cmake --build "$build" -j "$(nproc)" --target zentrafel zentrafel-dde

# The example settings write their layers, reports and picture here (the
# repository keeps the folders they name; results/ is the session's own).
demo=$PWD/output/demo
mkdir -p "$demo/layers" "$demo/results"

if [ -n "${ZENTRAFEL_SCRIPT:-}" ]; then
  # The caller's own session.
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
  fi
  exec "$build/app/zentrafel" "$@"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # A display: the example settings are loaded and the program is yours.
  export ZENTRAFEL_SCRIPT=examples/start.script
  exec "$build/app/zentrafel" "$@"
fi

# No display: the demonstration runs offscreen and ends by itself.
export QT_QPA_PLATFORM=offscreen ZENTRAFEL_SCRIPT=examples/demo.script
rm -f "$demo"/layers/* "$demo"/results/* "$demo/results-window.png"
status=0
"$build/app/zentrafel" "$@" || status=$?
echo "Demonstration run on examples/incidents.dbf (exit status $status):"
echo "  reports:    $demo/results/"
echo "  layers:     $demo/layers/"
echo "  screenshot: $demo/results-window.png"
exit "$status"
