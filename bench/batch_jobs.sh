#!/usr/bin/env bash
# A batch over every core against one file at a time, in the same run:
# `qvr-cli batch protect` of 8 files of 64 MiB (page cache warm) with
# --jobs 1 and with the default (one file per processor), alternating, three
# rounds each; prints the medians and how many times as fast the default is.
#
# Usage: bench/batch_jobs.sh [COUNT] [MIB]
# Environment: BUILD (default build), TMPDIR (where the files go).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${BUILD:-$here/../build}/cli/qvr-cli
[ -x "$cli" ] || { echo "missing $cli (build qvr-cli first)" >&2; exit 2; }
count=${1:-8}
mib=${2:-64}

work=$(mktemp -d "${TMPDIR:-/tmp}/qvr-jobs.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
echo "Preparing $count files of $mib MiB ..." >&2
for i in $(seq 1 "$count"); do head -c $((mib << 20)) /dev/urandom >"$work/src/f$i"; done
ls -1 "$work"/src/f* >"$work/list.txt"
printf 'bench-password' >"$work/pw"
cat "$work"/src/* >/dev/null

run() { # --jobs value or "" for the default; prints seconds
  rm -rf "$work/out"
  local t0 t1
  t0=$(date +%s%N)
  if [ -n "$1" ]; then
    "$cli" batch protect --jobs "$1" --password-file "$work/pw" --to "$work/out" "$work/list.txt" >/dev/null
  else
    "$cli" batch protect --password-file "$work/pw" --to "$work/out" "$work/list.txt" >/dev/null
  fi
  t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}

one=() all=()
for round in 1 2 3; do
  one+=("$(run 1)")
  all+=("$(run "")")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
m1=$(median "${one[@]}")
mn=$(median "${all[@]}")
echo "batch protect, $count x $mib MiB, $(nproc) processors"
echo "  --jobs 1:            $m1 s   (${one[*]})"
echo "  default (--jobs $(nproc)):  $mn s   (${all[*]})"
awk -v a="$m1" -v b="$mn" 'BEGIN { printf "  the default is %.2f times as fast (target 1.6 on two cores)\n", a / b }'
