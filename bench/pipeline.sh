#!/bin/sh
# Recovery and export of a large writer-made database beside a sequential read of the file.
#   bench/pipeline.sh SIZE_MB [BUILD_DIR]
# BUILD_DIR (default build-rel beside the sources) is configured as a Release build when
# needed. The database is written once per size into BUILD_DIR/pipeline and reused; the
# output folder goes there too and is removed after the run. The last line reads
# "recover_ratio=R export_ratio=E peak_mb=M cleanup_s=C" (the
# cleanup: the removal of the work files and the work folder at the end of the recovery). TARNWICK_PIPELINE_PROFILE=plain builds (and caches
# separately) a database without text, ntext and image columns; =lines one whose order notes
# hold some line breaks. When BUILD_DIR builds the
# desktop program (configured with -DTARNWICK_BUILD_APP=ON), the preview of a table of 20
# million rows is measured too and its peak counts in peak_mb.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
size=${1:?size in MB}
build=${2:-$here/../build-rel}
. "$here/common.sh"
release_build "$build" pipeline_bench
dir=$build/pipeline
db=$(pipeline_database "$build" "$size" "${TARNWICK_PIPELINE_PROFILE:-}")
rm -rf "$dir/out"
# A work folder of its own: the shared one may hold thousands of files of other runs.
TMPDIR=$(mktemp -d /tmp/tarnwick_pipeline.XXXXXX)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
status=0
"$build/bench/pipeline_bench" run "$db" "$dir/out" >"$TMPDIR/pipeline.txt" || status=$?
if ! grep -q '^TARNWICK_BUILD_APP:BOOL=ON' "$build/CMakeCache.txt" ||
   ! cmake --build "$build" -j6 --target preview_bench >/dev/null 2>&1; then
  cat "$TMPDIR/pipeline.txt"
  exit $status
fi
"$build/bench/preview_bench" 20000000 >"$TMPDIR/preview.txt" || status=$?
sed '$d' "$TMPDIR/pipeline.txt"
sed 's/^/preview    /' "$TMPDIR/preview.txt"
# The last line again, its peak the larger of the two.
preview_peak=$(sed -n 's/.*peak_mb=\([0-9]*\).*/\1/p' "$TMPDIR/preview.txt" | tail -n 1)
tail -n 1 "$TMPDIR/pipeline.txt" | awk -v p="${preview_peak:-0}" '{
  for (i = 1; i <= NF; i++) if ($i ~ /^peak_mb=/) { split($i, kv, "="); if (p + 0 > kv[2] + 0) $i = "peak_mb=" p }
  print }'
exit $status
