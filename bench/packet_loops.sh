#!/usr/bin/env bash
# Packet mode of the window against shell loops over the same files, in the
# same run: 2,000 files of 4 KiB and 20 files of 20 MiB, locked with the
# standard process at its defaults (the first cipher and hash of the standard
# settings window: Rijndael, Haval) by
#   - the window: qvr_packet_bench drives the real main window headless
#     (packet mode, file list, "Lock file ...", password, start button);
#   - `qvr-cli batch protect` over the same list, one file at a time and one
#     per processor (--jobs 1 and the default);
#   - a shell loop of `qvr-cli protect` (same cipher and hash), one process
#     per file;
#   - a shell loop of `openssl enc -aes-256-cbc` with a raw key and vector.
# Every tool writes new files; none of them waits for the disk.
#
# Usage: bench/packet_loops.sh
# Environment: BUILD (default build; configure it with -DQVR_WITH_BENCH=ON),
#              TMPDIR (where the files go).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
cli=$build/cli/qvr-cli
driver=$build/bench/qvr_packet_bench
for tool in "$cli" "$driver"; do
  [ -x "$tool" ] || { echo "missing $tool (cmake -DQVR_WITH_BENCH=ON, then build qvr-cli and qvr_packet_bench)" >&2; exit 2; }
done
command -v openssl >/dev/null || { echo "openssl is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qvr-packet.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'bench-password' >"$work/pw"
key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
iv=0f0e0d0c0b0a09080706050403020100

now() { date +%s%N; }

# $1 label, $2 file count, $3 file size in bytes
run_set() {
  local name=$1 count=$2 size=$3 dir="$work/set-$2"
  mkdir -p "$dir/src" "$dir/cli" "$dir/ossl" "$dir/home"
  echo "Preparing $count files of $size bytes ..." >&2
  head -c $((count * size)) /dev/urandom | split -b "$size" -a 4 -d - "$dir/src/f"
  ls -1 "$dir"/src/f* >"$dir/list.txt"
  cat "$dir"/src/* >/dev/null # warm the page cache
  local mb
  mb=$(awk -v c="$count" -v s="$size" 'BEGIN { printf "%.3f", c * s / 1e6 }')

  local t0 t1 out
  t0=$(now)
  if ! out=$(HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" "$driver" "$dir/list.txt" bench-password 1 \
      2>"$dir/driver.err"); then
    cat "$dir/driver.err" >&2
    echo "the window's batch failed: $out" >&2
    exit 1
  fi
  t1=$(now)
  echo "  window: $out" >&2
  local window_s
  window_s=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$out")

  local batch1_s batchn_s
  t0=$(now)
  "$cli" batch protect --jobs 1 --cipher Rijndael --hash Haval --password-file "$work/pw" --to "$dir/batch1" \
    "$dir/list.txt" >/dev/null
  t1=$(now)
  batch1_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  t0=$(now)
  "$cli" batch protect --cipher Rijndael --hash Haval --password-file "$work/pw" --to "$dir/batchn" \
    "$dir/list.txt" >/dev/null
  t1=$(now)
  batchn_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')

  t0=$(now)
  while read -r f; do
    "$cli" protect --cipher Rijndael --hash Haval --password-file "$work/pw" "$f" "$dir/cli/${f##*/}"
  done <"$dir/list.txt"
  t1=$(now)
  local cli_s
  cli_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')

  t0=$(now)
  while read -r f; do
    openssl enc -aes-256-cbc -K "$key" -iv "$iv" -in "$f" -out "$dir/ossl/${f##*/}"
  done <"$dir/list.txt"
  t1=$(now)
  local ossl_s
  ossl_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')

  for row in "window packet mode:$window_s" "qvr-cli batch --jobs 1:$batch1_s" "qvr-cli batch:$batchn_s" \
      "qvr-cli protect loop:$cli_s" "openssl enc loop:$ossl_s"; do
    awk -v n="${row%%:*}" -v s="${row##*:}" -v set="$name" -v c="$count" -v mb="$mb" 'BEGIN {
      printf "%-14s %-22s %9.3f s %10.1f files/s %9.1f MB/s\n", set, n, s, c / s, mb / s
    }'
  done
  [ "$count" -ge 1000 ] && awk -v w="$window_s" -v b="$batch1_s" -v o="$ossl_s" 'BEGIN {
    printf "%-14s openssl loop / window: %.1f (target 5), openssl loop / batch --jobs 1: %.1f (target 10)\n", "", o / w, o / b
  }' 
  rm -rf "$dir"
}

echo
printf '%-14s %-22s %11s %16s %14s\n' "set" "method" "time" "files/s" "MB/s"
run_set "2000 x 4 KiB" 2000 4096
run_set "20 x 20 MiB" 20 $((20 << 20))
