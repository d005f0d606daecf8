#!/bin/sh
# Recovery of a large writer-made database from its .mdf, from a tape-format backup of it and
# from a compressed backup of it, side by side in one run, and the decoding of the compressed
# backup's chunks on one core and on all.
#   bench/backup.sh SIZE_MB [BUILD_DIR]
# BUILD_DIR (default build-rel beside the sources) is configured as a Release build when
# needed. The database is the pipeline bench's (bench/pipeline.sh), written once per size into
# BUILD_DIR/pipeline and reused, as are its two backups. The last line reads
# "tape_ratio=T compressed_ratio=C warm_tape_ratio=WT warm_compressed_ratio=WC decode_mb_s_1=D1
# decode_mb_s_all=DN cores=N peak_mb=M" (warm: the fastest of three runs of each from the page cache).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
size=${1:?size in MB}
build=${2:-$here/../build-rel}
. "$here/common.sh"
release_build "$build" pipeline_bench backup_bench
dir=$build/pipeline
db=$(pipeline_database "$build" "$size")
for kind in tape compressed; do
  bak=$dir/pipeline_${size}_$kind.bak
  if [ ! -f "$bak" ]; then
    "$build/bench/backup_bench" wrap "$db" "$bak.part" "$kind"
    mv "$bak.part" "$bak"
  fi
done
# A work folder of its own: the shared one may hold thousands of files of other runs.
TMPDIR=$(mktemp -d /tmp/tarnwick_backup.XXXXXX)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
status=0
"$build/bench/backup_bench" run "$db" "$dir/pipeline_${size}_tape.bak" "$dir/pipeline_${size}_compressed.bak" || status=$?
exit $status
