#!/usr/bin/env bash
# Builds the input-format fuzz targets with clang's libFuzzer (and the
# address and undefined-behaviour sanitizers) and runs them.
#
#   tools/fuzz/run.sh [target ...]     targets: text xlsx xls dbf paradox shapefile ini regression
#                                       choicejoin forecast calibration network predictioncoeff
#                                       predictionphi predictionzones jet (default: all)
#   FUZZ_SECONDS=600 tools/fuzz/run.sh  time per target (default 60)
#   FUZZ_JOBS=4                         parallel fuzzing processes per target
#
# Seeds come from tools/fuzz/seeds/<target>/; the growing corpus lives in
# build-fuzz/corpus/<target>/ (not in git). A crash leaves its input in
# build-fuzz/crashes/<target>/; copy it to tests/data/fuzz_regressions/<target>/
# so that the test suite reads it from then on.
#
# shapefile: the input is two 32-bit little-endian lengths (of the .shp and
# the .shx), then the .shp, the .shx and the .dbf; the layer read is written
# again and read back, and must give the same records. ini: the parameter-file
# text, then after a zero byte a value to set; parse, write and parse again
# must give the same reading. Either aborts (a crash input) on a difference.
# regression: the first byte chooses a dBase table read as a regression's
# data (even) or a work text file converted into the numerical library's data
# set (odd). choicejoin: a byte of key columns, two 32-bit lengths, then the
# case and the alternatives tables. forecast: a byte of settings, then the
# count table. calibration: a byte choosing text (even) or dBase (odd), then
# the curve file. paradox: the ".db" table file. network: three bytes of
# choices (the weight, flag and node-id fields, one-way streets, what the
# weights measure, the coordinate system), then the shapefile trio as for
# shapefile; a network built is asked for distances, paths and skims, and the
# table is read again as the flag and node-id file of segment input.
# predictioncoeff, predictionphi, predictionzones: a byte of settings, then the
# coefficient table, the individual Phi table or the table of zones of a
# prediction (the other tables fixed; see each target).
# xls: a byte whose lowest bit says the rest is the whole file
# (odd) or a BIFF stream that the target packs into a compound file (even),
# and whose next two bits choose the sheet.
#
# jet is no libFuzzer target: the Jet database driver is not instrumented, so
# tools/fuzz/jet_mutation.cpp mutates the databases of tests/data/fixtures/jet
# itself and reads each mutant in a child process killed after
# JET_CASE_SECONDS (default 10); failing inputs go to build-fuzz/crashes/jet/,
# named "ours-", "driver-" or "hang-" by where the failure lies.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(text xlsx xls dbf paradox shapefile ini regression choicejoin forecast calibration
  network predictioncoeff predictionphi predictionzones jet)

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
flags="-g -O1 -fno-omit-frame-pointer $sanitize -fsanitize=fuzzer-no-link"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DZENTRAFEL_TESTS=OFF -DZENTRAFEL_BENCH=OFF -DZENTRAFEL_WERROR=OFF >/dev/null
# The routines' readers link their tab's library and what it builds on.
routine_libs() {
  case $1 in
  regression|choicejoin) echo "routines/regression/libzregression.a routines/common/libzcommon.a app/calc/libzcalc.a mle/libzmle.a" ;;
  forecast) echo "routines/hotspots/libzhotspots.a routines/common/libzcommon.a app/calc/libzcalc.a" ;;
  calibration) echo "routines/interpolation/libzinterpolation.a routines/common/libzcommon.a app/calc/libzcalc.a" ;;
  predictioncoeff|predictionphi) echo "routines/common/libzcommon.a app/calc/libzcalc.a" ;;
  predictionzones) echo "routines/traveldemand/libztraveldemand.a routines/common/libzcommon.a app/calc/libzcalc.a mle/libzmle.a" ;;
  esac
}
needed="zdata zplatform"
for t in "${targets[@]}"; do
  for lib in $(routine_libs "$t"); do needed="$needed $(basename "$lib" .a | sed 's/^lib//')"; done
done
# shellcheck disable=SC2086
cmake --build "$build" --target $(echo $needed | tr ' ' '\n' | sort -u) >/dev/null

base_libs="$build/data/libzdata.a $build/platform/libzplatform.a $(pkg-config --libs libzip pugixml odbc pxlib) -lpthread"
for t in "${targets[@]}"; do
  if [ "$t" = jet ]; then
    clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer $sanitize -I"$root" -I"$root/tools/fuzz" \
      "$root/tools/fuzz/jet_mutation.cpp" -Wl,--start-group $base_libs -Wl,--end-group -o "$build/jet_mutation"
    continue
  fi
  src="$root/tools/fuzz/fuzz_$t.cpp"
  [ -f "$src" ] || { echo "no fuzz target '$t'"; exit 1; }
  extra=""
  for lib in $(routine_libs "$t"); do extra="$extra $build/$lib"; done
  # The libraries refer to one another in both directions: grouped.
  clang++ -std=c++20 $flags -fsanitize=fuzzer -I"$root" -I"$root/tools/fuzz" "$src" \
    -Wl,--start-group $extra $base_libs -Wl,--end-group -o "$build/fuzz_$t"
done

status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  crashes="$build/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  seeds="$root/tools/fuzz/seeds/$t"
  if [ "$t" = jet ]; then
    echo "== jet_mutation for ${seconds}s"
    if ! "$build/jet_mutation" "$seconds" "${JET_CASE_SECONDS:-10}" "$crashes" \
        "$root"/tests/data/fixtures/jet/*.mdb "$root"/tests/data/fixtures/jet/*.accdb; then
      echo "jet_mutation found a fault of ours: see $crashes/"
      status=1
    fi
    continue
  fi
  echo "== fuzz_$t for ${seconds}s ($jobs job(s))"
  # libFuzzer writes the logs of its jobs into the current folder.
  if ! (cd "$build" && "$build/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -max_len=65536 \
      -jobs="$jobs" -workers="$jobs" -artifact_prefix="$crashes/" -print_final_stats=1 \
      "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) > "$build/fuzz_$t.log" 2>&1); then
    echo "fuzz_$t found a problem: see $build/fuzz_$t.log and $crashes/"
    status=1
  fi
  grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/fuzz_$t.log" | tail -2 || true
  cat "$build"/fuzz-*.log 2>/dev/null | grep -E "^Done|ERROR" | tail -3 || true
  rm -f "$build"/fuzz-*.log
done
exit $status
