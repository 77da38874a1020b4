#!/usr/bin/env bash
# The window's packet mode with one file per core against one file at a
# time, in the same run: 2,000 files of 4 KiB and 20 files of 20 MiB, locked
# with the standard process at its defaults (the first cipher and hash of the
# standard settings window). qvr_packet_bench drives the real main window
# headless (packet mode, file list, "Lock file ...", password, start button);
# its JOBS argument sets how many files the window runs at once. The two are
# taken in turn (1, N, 1, N, ...), REPS rounds each, and the medians
# compared: the window must be at least 1.6 times as fast with every core
# (two or more) as with one job. `qvr-cli batch protect --jobs 1` and its
# default are shown beside it for reference.
#
# Usage: bench/packet_mode.sh [REPS]     (default 3)
# Environment: BUILD (default build; configure it with -DQVR_WITH_BENCH=ON),
#              TMPDIR (where the files go). With thousands of small files a
#              disk file system can dominate: ext4 without a journal skips
#              every inode freed in the last seconds when it makes a new
#              file, and each round deletes the last round's results.
#              TMPDIR=/dev/shm times QVR rather than that search.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
cli=$build/cli/qvr-cli
driver=$build/bench/qvr_packet_bench
reps=${1:-3}
for tool in "$cli" "$driver"; do
  [ -x "$tool" ] || { echo "missing $tool (cmake -DQVR_WITH_BENCH=ON, then build qvr-cli and qvr_packet_bench)" >&2; exit 2; }
done
cores=$(nproc)
[ "$cores" -ge 2 ] || { echo "one processor: nothing to compare" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qvr-packet.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'bench-password' >"$work/pw"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The window over the list with $2 jobs; prints its seconds.
window() {
  local dir=$1 jobs=$2 out
  rm -rf "$dir/home"
  mkdir -p "$dir/home"
  if ! out=$(HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" "$driver" "$dir/list.txt" bench-password "$jobs" \
      2>"$dir/driver.err"); then
    cat "$dir/driver.err" >&2
    echo "the window's batch failed: $out" >&2
    exit 1
  fi
  sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$out"
}

# qvr-cli batch with $2 jobs; prints its seconds.
batch() {
  local dir=$1 jobs=$2 t0 t1
  rm -rf "$dir/batch"
  t0=$(date +%s%N)
  "$cli" batch protect --jobs "$jobs" --password-file "$work/pw" --to "$dir/batch" "$dir/list.txt" >/dev/null
  t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

failed=0
# $1 label, $2 file count, $3 file size in bytes
run_set() {
  local name=$1 count=$2 size=$3 dir="$work/set-$2"
  mkdir -p "$dir/src"
  echo "Preparing $count files of $size bytes ..." >&2
  head -c $((count * size)) /dev/urandom | split -b "$size" -a 4 -d - "$dir/src/f"
  ls -1 "$dir"/src/f* >"$dir/list.txt"
  cat "$dir"/src/* >/dev/null # warm the page cache
  local w1=() wn=() b1=() bn=()
  for _ in $(seq 1 "$reps"); do
    w1+=("$(window "$dir" 1)")
    wn+=("$(window "$dir" "$cores")")
    b1+=("$(batch "$dir" 1)")
    bn+=("$(batch "$dir" "$cores")")
  done
  local mw1 mwn mb1 mbn
  mw1=$(printf '%s\n' "${w1[@]}" | median)
  mwn=$(printf '%s\n' "${wn[@]}" | median)
  mb1=$(printf '%s\n' "${b1[@]}" | median)
  mbn=$(printf '%s\n' "${bn[@]}" | median)
  awk -v set="$name" -v c="$cores" -v w1="$mw1" -v wn="$mwn" -v b1="$mb1" -v bn="$mbn" 'BEGIN {
    printf "%-14s window  1 job %8.3f s, %d jobs %8.3f s: %.2fx (target 1.6)\n", set, w1, c, wn, w1 / wn
    printf "%-14s qvr-cli 1 job %8.3f s, %d jobs %8.3f s: %.2fx\n", set, b1, c, bn, b1 / bn
  }'
  awk -v w1="$mw1" -v wn="$mwn" 'BEGIN { exit !(w1 / wn >= 1.6) }' || failed=1
  rm -rf "$dir"
}

echo "cores: $cores, rounds: $reps (medians)"
run_set "2000 x 4 KiB" 2000 4096
run_set "20 x 20 MiB" 20 $((20 << 20))
[ "$failed" = 0 ] && echo "PASS" || { echo "FAIL: the window with every core is not 1.6 times as fast"; exit 1; }
