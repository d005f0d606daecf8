#!/bin/sh
# Damage figures for the real files in ../shared/realdata (or REALDATA): each file damaged
# in every way below, recovered as `tarnwick recover --csv --json` does, and its rows compared
# with expected/NAME.rows.json.gz as multisets.
#   bench/damage_real.sh [BUILD_DIR] [SEEDS]
# Kinds: page (every page zeroed alone, all pages of every file), zero1/5/20 and rand1/5/20
# (1, 5 or 20 % of the pages zeroed or overwritten with random bytes, SEEDS draws each,
# default 20), tail10/30/50 (that share of the file cut off its end), stripe_start/end/middle
# (128 random bytes of every 128 KB, at the start, end or middle of every 16th page, as
# ransomware that encrypts stripes leaves a file; each of the 16 places of the hit pages).
# Per file and kind: intact rows (none of their data or long-value pages hit), the share of
# them recovered exactly under their table's name, those back exactly under a placeholder
# table (unnamed: the table's catalog row lost) or under inferred columns, those back in no
# form (lost), the rows the report counts as lost, rows the file does not hold (garbage, of
# known tables; other, of placeholder tables), and the runs that lost intact rows while exiting
# 0 or calling themselves complete (silent).
# Per stripe place: the rows on hit pages back exactly, and the rows back altered that the
# report does not name as damaged.
# The last line reads "single_page_intact=P% five_percent_intact=Q% silent_losses=N".
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-rel}
seeds=${2:-20}
data=${REALDATA:-$here/../../shared/realdata}
if [ ! -d "$data" ]; then
  echo "no real data folder at $data" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_APP=OFF >/dev/null
fi
cmake --build "$build" -j6 --target damage_real_bench >/dev/null
bench="$build/bench/damage_real_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# One job per file, kind and slice of pages or seeds.
for mdf in "$data"/*.mdf; do
  pages=$("$bench" "$mdf" pages)
  first=0
  while [ "$first" -lt "$pages" ]; do
    echo "$mdf page $first 100"
    first=$((first + 100))
  done
  for kind in zero1 zero5 zero20 rand1 rand5 rand20; do echo "$mdf $kind 1 $seeds"; done
  for kind in tail10 tail30 tail50; do echo "$mdf $kind 0 1"; done
  for kind in stripe_start stripe_end stripe_middle; do echo "$mdf $kind 0 16"; done
done >"$work/jobs"

start=$(date +%s)
# Each job's lines go to their own file, so that parallel jobs never interleave.
n=0
# shellcheck disable=SC2016 # the inner script expands its own arguments
while read -r mdf kind first count; do
  n=$((n + 1))
  printf '%s\t%s\t%s\t%s\t%s\n' "$mdf" "$kind" "$first" "$count" "$work/out.$n"
done <"$work/jobs" | TARNWICK_BENCH="$bench" xargs -P6 -L1 -d '\n' sh -c '
  IFS=$(printf "\t"); set -- $0; "$TARNWICK_BENCH" "$1" "$2" "$3" "$4" >"$5" 2>"$5.err"'
cat "$work"/out.* >"$work/all"
sort -u "$work"/out.*.err >&2 || true
end=$(date +%s)

awk -v seconds=$((end - start)) '
  function share(e, i) { return i ? sprintf("%.2f%%", 100 * e / i) : "-" }
  $1 == "RUN" {
    split($0, f, " ")
    key = $2 " " $3
    for (i = 5; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    runs[key]++; intact[key] += v["intact"]; exact[key] += v["exact"]; lost[key] += v["lost"]
    reported[key] += v["reported_lost"]; garbage[key] += v["garbage"]; other[key] += v["other_rows"]
    unnamed[key] += v["unnamed"]; inferred[key] += v["inferred"]
    if (v["lost"] > 0 && (v["exit"] == 0 || v["complete"] == 1)) { silent[key]++; silentAll++ }
    if (v["exit"] == 0) zero[key]++
    if ($3 == "page") { pi += v["intact"]; pe += v["exact"]; pb += v["exact"] + v["unnamed"] + v["inferred"] }
    if ($3 == "zero5") { fi += v["intact"]; fe += v["exact"]; fb += v["exact"] + v["unnamed"] + v["inferred"] }
    if ($3 ~ /^stripe_/) { hit[$3] += v["hit"]; hitExact[$3] += v["hit_exact"]; altered[$3] += v["altered"] }
    if (!(key in seen)) { seen[key] = 1; keys[++nkeys] = key }
  }
  END {
    printf "%-66s %-7s %5s %9s %9s %8s %8s %8s %9s %8s %7s %6s %6s\n", "file", "kind", "runs", "intact", "exact%", \
      "unnamed", "inferred", "lost", "reported", "garbage", "other", "exit0", "silent"
    n = split("page zero1 zero5 zero20 rand1 rand5 rand20 tail10 tail30 tail50 stripe_start stripe_end stripe_middle", kinds, " ")
    for (k = 1; k <= n; k++) rank[kinds[k]] = k
    for (k = 1; k <= nkeys; k++) {
      key = keys[k]; split(key, p, " ")
      printf "%s %02d %-66s %-7s %5d %9d %9s %8d %8d %8d %9d %8d %7d %6d %6d\n", p[1], rank[p[2]], p[1], p[2], \
        runs[key], intact[key], share(exact[key], intact[key]), unnamed[key], inferred[key], lost[key], reported[key], \
        garbage[key], other[key], zero[key], silent[key] | "sort -k1,1 -k2,2n | cut -d\" \" -f3-"
    }
    close("sort -k1,1 -k2,2n | cut -d\" \" -f3-")
    printf "runtime %ds\n", seconds
    for (k = 11; k <= 13; k++)
      if (kinds[k] in hit)
        printf "%s: rows on hit pages %d, back exactly %s, altered and not named %d\n", kinds[k], hit[kinds[k]], \
          share(hitExact[kinds[k]], hit[kinds[k]]), altered[kinds[k]]
    printf "back in any form (exact, unnamed or inferred): single_page=%s five_percent=%s\n", share(pb, pi), share(fb, fi)
    printf "single_page_intact=%s five_percent_intact=%s silent_losses=%d\n", share(pe, pi), share(fe, fi), silentAll
  }' "$work/all"
