#!/bin/sh
# Damaged-file recovery figures for writer-made databases.
#   bench/damage.sh [2000|2005|all] [BUILD_DIR]
# Builds the bench in BUILD_DIR (default build-rel beside the sources, Release) when needed.
# The last lines read "KIND RATE intact_rows_recovered=P% garbage_rows=N".
set -eu
here=$(cd "$(dirname "$0")" && pwd)
which=${1:-all}
build=${2:-$here/../build-rel}
. "$here/common.sh"
release_build "$build" damage_bench
exec "$build/bench/damage_bench" "$which"
