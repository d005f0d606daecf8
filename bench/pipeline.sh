#!/bin/sh
# Recovery and export of a large writer-made database beside a sequential read of the file.
#   bench/pipeline.sh SIZE_MB [BUILD_DIR]
# BUILD_DIR (default build-rel beside the sources) is configured as a Release build when
# needed. The database is written once per size into BUILD_DIR/pipeline and reused; the
# output folder goes there too and is removed after the run. The last line reads
# "recover_ratio=R export_ratio=E peak_mb=M cleanup_s=C" (the
# cleanup: the removal of the work files and the work folder at the end of the recovery). TARNWICK_PIPELINE_PROFILE=plain builds (and caches
# separately) a database without text, ntext and image columns.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
size=${1:?size in MB}
build=${2:-$here/../build-rel}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_APP=OFF >/dev/null
fi
cmake --build "$build" -j6 --target pipeline_bench >/dev/null
dir=$build/pipeline
mkdir -p "$dir"
profile=${TARNWICK_PIPELINE_PROFILE:-}
db=$dir/pipeline_${size}${profile:+_$profile}.mdf
if [ ! -f "$db" ]; then
  "$build/bench/pipeline_bench" make "$db.part" "$size" $profile
  mv "$db.part" "$db"
fi
rm -rf "$dir/out"
# A work folder of its own: the shared one may hold thousands of files of other runs.
TMPDIR=$(mktemp -d /tmp/tarnwick_pipeline.XXXXXX)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
"$build/bench/pipeline_bench" run "$db" "$dir/out"
