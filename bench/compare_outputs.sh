#!/bin/sh
# Recovers the same files with two builds and compares what they write: the output folder and
# the CSV files byte for byte, the SQLite database by its schema and rows (bench/sqlite_dump).
# Only the times in the folders' names, and the paths that carry them, may differ.
#   bench/compare_outputs.sh OLD_BUILD NEW_BUILD FILE...
# Each build folder holds cli/tarnwick and bench/sqlite_dump. Every file is recovered twice per
# build, plainly and with --deleted (TARNWICK_COMPARE_PLAIN=1: plainly only). The outputs go to
# a scratch folder under TMPDIR (it needs room for one build's outputs of the largest file) and
# are reduced to checksums before the other build runs. Prints one line per file and run and
# exits 1 when any differ.
set -eu
old=${1:?old build folder}
new=${2:?new build folder}
shift 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick_compare.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The folders' times ("Recovered NAME 03-Jan-27 9.5.12", "_1" when taken) as one word.
normalize() {
  sed 's/\(Recovered [^/]*\) [0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-9]*\.[0-9]*\.[0-9]*\(_[0-9]*\)\{0,1\}/\1 TIME/g'
}

# Checksums of every file of the folder inside $1, by path relative to it; the recovery report
# names the folders, so it is compared with their times renamed.
folder_sums() {
  inner=$(find "$1" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$inner" ] || { echo "(no folder)"; return; }
  (cd "$inner" && find . -type f | LC_ALL=C sort | while IFS= read -r f; do
    case $f in
      *"Recovery report.txt") printf '%s %s\n' "$f" "$(normalize <"$f" | sha256sum | cut -d' ' -f1)" ;;
      *) printf '%s %s\n' "$f" "$(sha256sum <"$f" | cut -d' ' -f1)" ;;
    esac
  done)
}

# run BUILD FILE ARGS: the manifest of one recovery's outputs on stdout.
run() {
  build=$1 file=$2
  shift 2
  rm -rf "$scratch/run"
  mkdir -p "$scratch/run/out" "$scratch/run/csv" "$scratch/run/tmp"
  status=0
  TMPDIR=$scratch/run/tmp "$build/cli/tarnwick" recover "$file" --out "$scratch/run/out" --csv "$scratch/run/csv" \
    --sqlite "$scratch/run/db.sqlite" "$@" >"$scratch/run/summary.txt" 2>"$scratch/run/stderr.txt" || status=$?
  echo "exit $status"
  echo "summary $(normalize <"$scratch/run/summary.txt" | sha256sum | cut -d' ' -f1)"
  folder_sums "$scratch/run/out" | sed 's/^/out /'
  folder_sums "$scratch/run/csv" | sed 's/^/csv /'
  if [ -f "$scratch/run/db.sqlite" ]; then
    echo "sqlite $("$build/bench/sqlite_dump" "$scratch/run/db.sqlite" | normalize | sha256sum | cut -d' ' -f1)"
  else
    echo "sqlite (none)"
  fi
  rm -rf "$scratch/run"
}

failed=0
for file in "$@"; do
  for args in "" "--deleted"; do
    if [ -n "$args" ] && [ "${TARNWICK_COMPARE_PLAIN:-0}" = 1 ]; then continue; fi
    # shellcheck disable=SC2086 # the one option, or none
    run "$old" "$file" $args >"$scratch/old.txt"
    # shellcheck disable=SC2086
    run "$new" "$file" $args >"$scratch/new.txt"
    files=$(grep -c '^\(out\|csv\) ' "$scratch/new.txt" || true)
    if cmp -s "$scratch/old.txt" "$scratch/new.txt"; then
      echo "same      $(basename "$file") ${args:-(plain)}: $files files, the database, the summary, $(head -n 1 "$scratch/new.txt")"
    else
      echo "DIFFERENT $(basename "$file") ${args:-(plain)}:"
      diff "$scratch/old.txt" "$scratch/new.txt" | sed 's/^/    /' || true
      failed=1
    fi
  done
done
exit $failed
