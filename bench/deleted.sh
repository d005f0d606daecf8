#!/bin/sh
# The cost of looking for deleted rows: tarnwick recover of the pipeline's writer-made database
# without and with --deleted.
#   bench/deleted.sh SIZE_MB [BUILD_DIR] [dropped]
# BUILD_DIR as for pipeline.sh (default build-rel beside the sources); the database is the one
# pipeline.sh makes and caches there, or with "dropped" one whose fifth is the freed pages of a
# dropped table of a layout no other table has. The last line reads
# "plain_s=P deleted_s=D ratio=R".
set -eu
here=$(cd "$(dirname "$0")" && pwd)
size=${1:?size in MB}
build=${2:-$here/../build-rel}
. "$here/common.sh"
release_build "$build" pipeline_bench tarnwick
db=$(pipeline_database "$build" "$size" "${3:-}")
TMPDIR=$(mktemp -d /tmp/tarnwick_deleted.XXXXXX)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
seconds() {
  start=$(date +%s.%N)
  # Exit status 3 (losses named) is a finished run too.
  "$build/cli/tarnwick" recover "$db" "$@" >/dev/null 2>&1 || [ $? -eq 3 ]
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
# The first read warms the page cache for both.
seconds >/dev/null
plain=$(seconds)
deleted=$(seconds --deleted)
echo "recover: ${plain} s; with --deleted: ${deleted} s"
echo "plain_s=$plain deleted_s=$deleted ratio=$(echo "scale=2; $deleted / $plain" | bc)"
