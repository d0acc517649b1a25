#!/usr/bin/env bash
# ogr2ogr on the shapes of bench/bench_shapefile_points: 1,000,000 points with
# five numeric attributes (15 wide, 6 decimals) converted from a CSV file to a
# point shapefile, then the shapefile read back in full (to GDAL's in-memory
# driver). Run beside build/bench/bench_shapefile_points to compare.
#   tools/bench/ogr2ogr_points.sh [points]
set -euo pipefail
n=${1:-1000000}
dir=$(mktemp -d "${TMPDIR:-/tmp}/zentrafel-ogr2ogr-XXXXXX")
trap 'rm -rf "$dir"' EXIT

/usr/bin/python3 - "$dir/points.csv" "$n" <<'PY'
import sys
import numpy as np
path, n = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(42)
xy = rng.uniform(0, 100000, size=(n, 2))
v = rng.uniform(-1000, 1000, size=(n, 5))
with open(path, "w") as f:
    f.write("x,y,v1,v2,v3,v4,v5\n")
    np.savetxt(f, np.hstack([xy, v]), fmt="%.6f", delimiter=",")
PY
# Column types with the widths the program writes.
echo 'Real,Real,Real(15.6),Real(15.6),Real(15.6),Real(15.6),Real(15.6)' > "$dir/points.csvt"

best() { # best of three wall-clock times of the command, in milliseconds
  local b=999999999 t s e
  for _ in 1 2 3; do
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    t=$(( (e - s) / 1000000 )); [ "$t" -lt "$b" ] && b=$t
  done
  echo "$b"
}

write_ms=$(best ogr2ogr -f "ESRI Shapefile" -overwrite "$dir/out.shp" "$dir/points.csv" \
  -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y -oo KEEP_GEOM_COLUMNS=NO -nln out)
read_ms=$(best ogr2ogr -f Memory /vsimem/read "$dir/out.shp")
csv_ms=$(best ogr2ogr -f Memory /vsimem/csv "$dir/points.csv" \
  -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y -oo KEEP_GEOM_COLUMNS=NO)
size=$(du -cb "$dir"/out.shp "$dir"/out.shx "$dir"/out.dbf | tail -1 | cut -f1)
echo "ogr2ogr $(ogr2ogr --version | cut -d, -f1 | cut -d' ' -f2): $n points, 5 attributes"
echo "  CSV -> shapefile:          $write_ms ms (shapefile $((size / 1000000)) MB)"
echo "  CSV read alone:            $csv_ms ms (so the shapefile writing costs about $((write_ms - csv_ms)) ms)"
echo "  shapefile read back in full: $read_ms ms"
