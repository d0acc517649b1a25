#!/usr/bin/env bash
# Builds test programs under the sanitizers, each kind in its own build
# folder, and runs them:
#   build-asan/  AddressSanitizer with UndefinedBehaviorSanitizer: by default
#                the input readers and formats (test_data) and the numerical
#                library (test_mle); SANITIZE_ASAN_TARGETS="all" builds and
#                runs every test program;
#   build-tsan/  ThreadSanitizer: by default the threads, locks and shared
#                objects (test_platform); SANITIZE_TSAN_TARGETS adds more
#                (test_data holds the text reading on several threads,
#                test_app the scripting service).
#
#   tools/sanitize.sh [asan] [tsan]     (default: both)
#   SANITIZE_JOBS=3                      build processes and test programs run at once (default 3)
#   SANITIZE_FILTER='CTextTable*'        a GoogleTest filter for the programs
#
# A sanitizer report ends its program with a failure (halt_on_error), so the
# script's status is the outcome. The toolkit's libraries are not built with
# the sanitizer: the locks and atomics inside them (the event queue of
# postEvent, their pooled threads) are invisible to ThreadSanitizer, so
# test_app's window tests report hand-overs through the event queue as
# races; SANITIZE_FILTER='Dde*' runs the scripting service's tests alone.
# Each program's output is kept in <build folder>/sanitize-logs/<program>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${SANITIZE_JOBS:-3}
filter=${SANITIZE_FILTER:-*}
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan tsan)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work} CCACHE_NOHASHDIR=1
export QT_QPA_PLATFORM=offscreen

run_kind() {
  local kind=$1 dir=$2 sanitizers=$3 targets=$4
  echo "== $kind: $dir ($sanitizers): $targets"
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTRAFEL_WERROR=OFF \
    -DZENTRAFEL_BENCH=OFF -DZENTRAFEL_SANITIZE="$sanitizers" >/dev/null
  if [ "$targets" = all ]; then
    cmake --build "$root/$dir" -j "$jobs" >/dev/null
    targets=$(find "$root/$dir/tests" -type f -name 'test_*' -perm -u+x -printf '%f\n' | sort)
  else
    # shellcheck disable=SC2086
    cmake --build "$root/$dir" -j "$jobs" --target $targets >/dev/null
  fi
  local logs="$root/$dir/sanitize-logs"
  mkdir -p "$logs"
  local failed=0
  # Each program runs in its own build folder (as ctest runs it), up to $jobs at once.
  for t in $targets; do
    local program
    program=$(find "$root/$dir/tests" -type f -name "$t" -perm -u+x | head -1)
    [ -n "$program" ] || { echo "no test program $t in $dir"; failed=1; continue; }
    ( cd "$(dirname "$program")" && "$program" --gtest_filter="$filter" >"$logs/$t.log" 2>&1 ) &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  done
  wait || true
  for t in $targets; do
    [ -f "$logs/$t.log" ] || continue
    local summary
    summary=$(grep -E '^\[  PASSED  \]|^\[  FAILED  \] [0-9]+ test' "$logs/$t.log" | tr '\n' ' ')
    if grep -qE 'ERROR: (Address|Thread|Leak)Sanitizer|WARNING: ThreadSanitizer|runtime error:' "$logs/$t.log" \
        || ! grep -q '^\[  PASSED  \]' "$logs/$t.log" || grep -q '^\[  FAILED  \]' "$logs/$t.log"; then
      echo "   $t: FAILED ($summary) see $logs/$t.log"
      failed=1
    else
      echo "   $t: clean ($summary)"
    fi
  done
  return $failed
}

status=0
for kind in "${kinds[@]}"; do
  case $kind in
  asan)
    export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_kind asan build-asan "address,undefined" "${SANITIZE_ASAN_TARGETS:-test_data test_mle}" || status=1
    ;;
  tsan)
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    run_kind tsan build-tsan thread "${SANITIZE_TSAN_TARGETS:-test_platform}" || status=1
    ;;
  *) echo "unknown kind '$kind' (asan, tsan)"; exit 2 ;;
  esac
done
exit $status
