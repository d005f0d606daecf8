# shellcheck shell=sh disable=SC2154 # `here` is set by the script that sources this
# Shared steps of the bench scripts; sourced, not run. Each script sets `here` (its folder) first.

# release_build BUILD_DIR TARGET...: configures BUILD_DIR as a Release build (without the desktop
# program) when it is not configured yet, then builds the targets.
release_build() {
  build_dir=$1
  shift
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$here/.." -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_APP=OFF >/dev/null
  fi
  cmake --build "$build_dir" -j"${TARNWICK_BENCH_BUILD_JOBS:-6}" --target "$@" >/dev/null
}

# pipeline_database BUILD_DIR SIZE_MB [VARIANT]: prints the path of the pipeline bench's database
# of about SIZE_MB (plain, lines, dropped ... as VARIANT), writing it into BUILD_DIR/pipeline first
# when it is not there. A database cut short by a stopped run is never taken: it is written as
# .part and renamed only once whole.
pipeline_database() {
  mkdir -p "$1/pipeline"
  db_path=$1/pipeline/pipeline_$2${3:+_$3}.mdf
  if [ ! -f "$db_path" ]; then
    # shellcheck disable=SC2086 # an empty variant is no argument
    "$1/bench/pipeline_bench" make "$db_path.part" "$2" ${3:-} >&2
    mv "$db_path.part" "$db_path"
  fi
  echo "$db_path"
}
