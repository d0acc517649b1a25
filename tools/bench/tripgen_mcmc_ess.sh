#!/usr/bin/env bash
# Effective samples per second of a trip-generation calibration by Markov
# chain Monte Carlo beside one peer, in turn (ours, the peer, ours, the
# peer, ...) on one core: each round runs `bench_tripgen_mcmc --chain MODEL`
# and then tools/bench/tripgen_mcmc_ess.R with the peer, both under
# /usr/bin/time -v; prints every round's lines and peaks, then the median
# and range of each side's least coefficient effective samples per second
# and of the ratio (the peer's seconds per effective sample over ours: above
# 1 we are faster).
#   tools/bench/tripgen_mcmc_ess.sh BENCH MODEL PEER ROUNDS CORE
# BENCH: the bench_tripgen_mcmc program; MODEL: gamma, lognormal or normal;
# PEER: jags, negbin, poisson or regress (tripgen_mcmc_ess.R); CORE: the
# core both run on (taskset -c).
set -euo pipefail
if [ $# -ne 5 ]; then
  echo "usage: tripgen_mcmc_ess.sh BENCH MODEL PEER ROUNDS CORE" >&2
  exit 1
fi
bench=$1 model=$2 peer=$3 rounds=$4 core=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peak() { awk '/Maximum resident set size/ { printf "%.1f MiB", $NF / 1024 }' "$1"; }
rate() { sed -n 's/.*least coefficient ESS *[0-9.]* *\([0-9.]*\)\/s.*/\1/p' "$1"; }
echo "start $(date -u +%H:%M:%S) core $core, load $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  taskset -c "$core" /usr/bin/time -v "$bench" --chain "$model" "$work/draws.csv" >"$work/ours.txt" 2>"$work/ours.time"
  seconds=$(sed -n 's/^chain: \([0-9.]*\) s.*/\1/p' "$work/ours.txt")
  Rscript "$here/tripgen_mcmc_ess.R" "$model" "$work/draws.csv" "$seconds" none >"$work/ours.ess"
  taskset -c "$core" /usr/bin/time -v Rscript "$here/tripgen_mcmc_ess.R" "$model" "$work/draws.csv" "$seconds" "$peer" \
    >"$work/peer.ess" 2>"$work/peer.time"
  ours=$(rate "$work/ours.ess")
  theirs=$(sed -n '2p' "$work/peer.ess" >"$work/peer.line" && rate "$work/peer.line")
  echo "round $round ($(date -u +%H:%M:%S), load $(cut -d' ' -f1 /proc/loadavg)): ours peak $(peak "$work/ours.time"), peer peak $(peak "$work/peer.time")"
  cat "$work/peer.ess"
  echo "$ours $theirs" >>"$work/rates"
done
awk '{ o[NR] = $1; p[NR] = $2; r[NR] = $1 / $2 }
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    n = NR
    printf "ours ESS/s median %.1f (%.1f-%.1f); peer median %.1f (%.1f-%.1f); ratio (peer seconds per effective sample / ours) median %.4f (%.4f-%.4f)\n",
      median(o, n), o[1], o[n], median(p, n), p[1], p[n], median(r, n), r[1], r[n]
  }' "$work/rates"
echo "end $(date -u +%H:%M:%S), load $(cut -d' ' -f1-3 /proc/loadavg)"
