#!/bin/sh
# Runs one fuzz target for a given time with its seed corpus.
#   fuzz/run.sh TARGET SECONDS [BUILD_DIR]     TARGET: one of fuzz/Targets.cmake (recovery,
#   page_decoder, conversion, backup, multifile, chunk_stream, ci_record, scsu, codepage)
# The build directory (default build-fuzz beside this folder) is configured and built when
# missing. The growing corpus is kept in BUILD_DIR/fuzz/corpus/TARGET, findings in
# BUILD_DIR/fuzz/findings/TARGET; the inputs the target once failed on (fuzz/regressions/TARGET,
# the backup target's tests/backup/data/fuzz, replayed by the tests) are seeds too. Extra seeds may be given in TARNWICK_FUZZ_SEEDS (a folder).
set -eu
target=${1:?target: one of fuzz/Targets.cmake}
seconds=${2:?seconds}
here=$(cd "$(dirname "$0")" && pwd)
build=${3:-$here/../build-fuzz}

if [ ! -x "$build/fuzz/fuzz_$target" ]; then
  CC=clang CXX=clang++ cmake -S "$here/.." -B "$build" -DTARNWICK_FUZZ=ON -DTARNWICK_BUILD_APP=OFF \
    -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j4 --target "fuzz_$target" fuzz_make_seeds >/dev/null
fi

seeds=$build/fuzz/seeds
[ -d "$seeds/$target" ] || "$build/fuzz/fuzz_make_seeds" "$seeds"
corpus=$build/fuzz/corpus/$target
findings=$build/fuzz/findings/$target
mkdir -p "$corpus" "$findings"

case $target in
  recovery|backup|multifile) max_len=4194304 ;;
  chunk_stream) max_len=1048576 ;;
  page_decoder) max_len=33000 ;;
  *) max_len=40000 ;;
esac
extra=${TARNWICK_FUZZ_SEEDS:-}
[ -d "$here/regressions/$target" ] && extra="$extra $here/regressions/$target"
[ "$target" = backup ] && extra="$extra $here/../tests/backup/data/fuzz"
# shellcheck disable=SC2086
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=$max_len -print_final_stats=1 -artifact_prefix="$findings/" \
  "$corpus" "$seeds/$target" $extra
