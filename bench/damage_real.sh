#!/bin/sh
# Damage figures for the real files in ../shared/realdata (or REALDATA) and the real backups in
# ../shared/realbak (or REALBAK): each file damaged in every way below, recovered as
# `tarnwick recover --csv --out --sqlite --json` does, and its rows compared with
# expected/NAME.rows.json.gz as multisets.
#   bench/damage_real.sh [BUILD_DIR] [SEEDS]
# Kinds: page (every page zeroed alone, all pages of every file), zero1/5/20 and rand1/5/20
# (1, 5 or 20 % of the pages zeroed or overwritten with random bytes, SEEDS draws each,
# default 20), tail10/30/50 (that share of the file cut off its end), stripe_start/end/middle
# (128 random bytes of every 128 KB, at the start, end or middle of every 16th page, as
# ransomware that encrypts stripes leaves a file; each of the 16 places of the hit pages).
# A backup's pages are damaged where they lie inside it (every copy of a page written twice);
# a compressed backup, whose pages lie in compressed chunks, is skipped and named.
# Per file and kind: intact rows (none of their data or long-value pages hit), the share of
# them recovered exactly under their table's name, those back exactly under a placeholder
# table (unnamed: the table's catalog row lost) or under inferred columns, those back in no
# form (lost), the rows the report counts as lost, rows the file does not hold (garbage, of
# known tables; other, of placeholder tables), and the runs that exit 0.
# Per kind, over the data files and over the backups: intact rows back exactly and in any
# form; runs with a silent loss (a table short of intact rows, missing or with a value that
# differs, while no loss line names it) and with wrong rows no loss line names; runs exiting 0
# (or calling themselves complete) with any loss; runs where an output was not written whole;
# and the intact rows of the tables the run still names, back exactly under their names.
# Per stripe place: the rows on hit pages back exactly, and the rows back altered that the
# report does not name as damaged, over all files and then for data files and backups apart
# (each run with altered rows is named on stderr: "altered: FILE KIND PLACE N").
# Then the slowest recovery of all runs (a run of seconds on these small files is a hang).
# TARNWICK_BENCH_JOBS: the runs at once (default 6). A recovery past TARNWICK_BENCH_RUN_LIMIT
# seconds (default 60) is a hang: "HANG FILE KIND PARAM" on stderr, and that job's later runs are lost.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-rel}
seeds=${2:-20}
jobs=${TARNWICK_BENCH_JOBS:-6}
data=${REALDATA:-$here/../../shared/realdata}
baks=${REALBAK:-$here/../../shared/realbak}
if [ ! -d "$data" ]; then
  echo "no real data folder at $data" >&2
  exit 1
fi
. "$here/common.sh"
TARNWICK_BENCH_BUILD_JOBS=$jobs
release_build "$build" damage_real_bench
bench="$build/bench/damage_real_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# A work folder of its own: other recoveries on the machine (tests that clear theirs) never
# touch the record stores of these runs.
mkdir "$work/tmp"
export TMPDIR="$work/tmp"

# One job per file, kind and slice of pages or seeds.
for file in "$data"/*.mdf "$baks"/*.bak; do
  [ -f "$file" ] || continue
  pages=$("$bench" "$file" pages)
  case $pages in
    "0 SKIP "*) echo "skipped ${pages#0 SKIP }" >>"$work/skipped"; continue ;;
  esac
  first=0
  while [ "$first" -lt "$pages" ]; do
    echo "$file page $first 100"
    first=$((first + 100))
  done
  for kind in zero1 zero5 zero20 rand1 rand5 rand20; do echo "$file $kind 1 $seeds"; done
  for kind in tail10 tail30 tail50; do echo "$file $kind 0 1"; done
  for kind in stripe_start stripe_end stripe_middle; do echo "$file $kind 0 16"; done
done >"$work/jobs"

start=$(date +%s)
# Each job's lines go to their own file, so that parallel jobs never interleave.
n=0
# shellcheck disable=SC2016 # the inner script expands its own arguments
while read -r file kind first count; do
  n=$((n + 1))
  printf '%s\t%s\t%s\t%s\t%s\n' "$file" "$kind" "$first" "$count" "$work/out.$n"
done <"$work/jobs" | TARNWICK_BENCH="$bench" xargs -P"$jobs" -L1 -d '\n' sh -c '
  IFS=$(printf "\t"); set -- $0; "$TARNWICK_BENCH" "$1" "$2" "$3" "$4" >"$5" 2>"$5.err"'
cat "$work"/out.* >"$work/all"
sort -u "$work"/out.*.err >&2 || true
end=$(date +%s)

awk -v seconds=$((end - start)) '
  function share(e, i) { return i ? sprintf("%.2f%%", 100 * e / i) : "-" }
  $1 == "RUN" {
    key = $2 " " $3
    for (i = 5; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    runs[key]++; intact[key] += v["intact"]; exact[key] += v["exact"]; lost[key] += v["lost"]
    reported[key] += v["reported_lost"]; garbage[key] += v["garbage"]; other[key] += v["other_rows"]
    unnamed[key] += v["unnamed"]; inferred[key] += v["inferred"]
    if (v["exit"] == 0) zero[key]++
    if ($3 ~ /^stripe_/) {
      sk = ($2 ~ /\.bak$/ ? "backups" : "files") " " $3
      hit[$3] += v["hit"]; hitExact[$3] += v["hit_exact"]; altered[$3] += v["altered"]
      shit[sk] += v["hit"]; shitExact[sk] += v["hit_exact"]; saltered[sk] += v["altered"]
      if (v["altered"] > 0) print "altered: " $2 " " $3 " " $4 " " v["altered"] > "/dev/stderr"
    }
    if (!(key in seen)) { seen[key] = 1; keys[++nkeys] = key }
    if (v["seconds"] + 0 > slowest) { slowest = v["seconds"] + 0; slowestRun = $2 " " $3 " " $4 }
    # The figures per kind, data files and backups apart.
    g = ($2 ~ /\.bak$/ ? "backups" : "files") " " $3
    gruns[g]++; gi[g] += v["intact"]; ge[g] += v["exact"]; ga[g] += v["exact"] + v["unnamed"] + v["inferred"]
    gni[g] += v["named_intact"]; gne[g] += v["named_exact"]
    if (v["silent_tables"] > 0) { gsilent[g]++; silentAll++; print "silent: " $2 " " $3 " " $4 " " v["silent"] > "/dev/stderr" }
    if (v["wrong_tables"] > 0) gwrong[g]++
    if (v["any_loss"] == 1 && (v["exit"] == 0 || v["complete"] == 1)) { gzero[g]++; zeroAll++ }
    if (v["output_failed"] == 1) { gfail[g]++; failAll++ }
  }
  END {
    printf "%-66s %-7s %5s %9s %9s %8s %8s %8s %9s %8s %7s %6s\n", "file", "kind", "runs", "intact", "exact%", \
      "unnamed", "inferred", "lost", "reported", "garbage", "other", "exit0"
    n = split("page zero1 zero5 zero20 rand1 rand5 rand20 tail10 tail30 tail50 stripe_start stripe_end stripe_middle", kinds, " ")
    for (k = 1; k <= n; k++) rank[kinds[k]] = k
    for (k = 1; k <= nkeys; k++) {
      key = keys[k]; split(key, p, " ")
      printf "%s %02d %-66s %-7s %5d %9d %9s %8d %8d %8d %9d %8d %7d %6d\n", p[1], rank[p[2]], p[1], p[2], \
        runs[key], intact[key], share(exact[key], intact[key]), unnamed[key], inferred[key], lost[key], reported[key], \
        garbage[key], other[key], zero[key] | "sort -k1,1 -k2,2n | cut -d\" \" -f3-"
    }
    close("sort -k1,1 -k2,2n | cut -d\" \" -f3-")
    printf "\n%-8s %-7s %5s %10s %9s %9s %7s %6s %10s %7s %9s\n", "files", "kind", "runs", "intact", "exact%", \
      "any%", "silent", "wrong", "exit0loss", "outfail", "named%"
    for (s = 1; s <= 2; s++) {
      set = s == 1 ? "files" : "backups"
      for (k = 1; k <= n; k++) {
        g = set " " kinds[k]
        if (!(g in gruns)) continue
        printf "%-8s %-7s %5d %10d %9s %9s %7d %6d %10d %7d %9s\n", set, kinds[k], gruns[g], gi[g], share(ge[g], gi[g]), \
          share(ga[g], gi[g]), gsilent[g], gwrong[g], gzero[g], gfail[g], share(gne[g], gni[g])
      }
    }
    printf "runtime %ds\n", seconds
    for (k = 11; k <= 13; k++)
      if (kinds[k] in hit)
        printf "%s: rows on hit pages %d, back exactly %s, altered and not named %d\n", kinds[k], hit[kinds[k]], \
          share(hitExact[kinds[k]], hit[kinds[k]]), altered[kinds[k]]
    # The same apart for data files and backups: their stripes are read by different code.
    for (s = 1; s <= 2; s++) {
      set = s == 1 ? "files" : "backups"
      for (k = 11; k <= 13; k++) {
        g = set " " kinds[k]
        if (g in shit)
          printf "%-8s %s: rows on hit pages %d, back exactly %s, altered and not named %d\n", set, kinds[k], \
            shit[g], share(shitExact[g], shit[g]), saltered[g]
      }
    }
    printf "slowest recovery %.2fs (%s)\n", slowest, slowestRun
    printf "silent_loss_runs=%d exit0_loss_runs=%d output_failed_runs=%d\n", silentAll, zeroAll, failAll
  }' "$work/all"
if [ -f "$work/skipped" ]; then cat "$work/skipped"; fi
