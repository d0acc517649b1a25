#!/usr/bin/env bash
# The one configuration of the build folder that run.sh and test.sh share:
# the same flags (warnings are errors in both), so one never rebuilds what
# the other built. Benchmarks stay off unless ZENTRAFEL_BENCH=ON is set.
zentrafel_configure() {
  local build=$1
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTRAFEL_WERROR=ON \
    -DZENTRAFEL_BENCH="${ZENTRAFEL_BENCH:-OFF}" >/dev/null
}
