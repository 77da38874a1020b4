#!/usr/bin/env bash
# Speed of the three protection methods of qvr-cli on one large file, beside
# cp of the same file and openssl enc -aes-256-cbc (raw key and IV), all in
# the same run: the median of 3 runs each, with the page cache warm.
#
# qvr-cli writes each result into an unnamed file (O_TMPFILE) in the target's
# folder and links it in when complete; it syncs a result to the disk first
# only when it replaces an existing file.
# Every run here writes a new file, as cp does; "cp + sync" shows what
# waiting for the disk costs.
#
# Usage: bench/methods.sh [SIZE_MIB]   (default 512)
# Environment: QVR_CLI (default build/cli/qvr-cli), TMPDIR (where the files go).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${QVR_CLI:-$here/../build/cli/qvr-cli}
size_mib=${1:-512}
runs=3

[ -x "$cli" ] || { echo "no qvr-cli at $cli (build first, or set QVR_CLI)" >&2; exit 2; }
command -v openssl >/dev/null || { echo "openssl is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qvr-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "Preparing a ${size_mib} MiB file of random bytes in $work ..." >&2
head -c $((size_mib << 20)) /dev/urandom >src
printf 'bench-password' >pw
key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
iv=0f0e0d0c0b0a09080706050403020100
# The inputs of the reverse directions.
"$cli" protect --password-file pw src src.box
"$cli" lock --password-file pw src src.locked
"$cli" keylock src src.keyed
openssl enc -aes-256-cbc -K "$key" -iv "$iv" -in src -out src.ossl
cat src src.box src.locked src.keyed src.ossl >/dev/null # warm the page cache

# Prints the median wall time in seconds of $runs runs of the command; the
# output file (the last argument) is removed before each run.
median_seconds() {
  local out=${!#} times=() t0 t1
  for ((i = 0; i < runs; i++)); do
    rm -f "$out"
    sync
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    times+=($((t1 - t0)))
  done
  rm -f "$out"
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" |
    awk '{ printf "%.3f", $1 / 1e9 }'
}

declare -a names secs
measure() {
  local name=$1
  shift
  names+=("$name")
  secs+=("$(median_seconds "$@")")
}

measure "cp" cp src out
measure "cp + sync" sh -c 'cp src out && sync out' out
measure "openssl enc -aes-256-cbc" openssl enc -aes-256-cbc -K "$key" -iv "$iv" -in src -out out
measure "openssl enc -d -aes-256-cbc" openssl enc -d -aes-256-cbc -K "$key" -iv "$iv" -in src.ossl -out out
measure "qvr-cli protect (aes/haval)" "$cli" protect --password-file pw src out
measure "qvr-cli unprotect (aes/haval)" "$cli" unprotect --password-file pw src.box out
measure "qvr-cli lock" "$cli" lock --password-file pw src out
measure "qvr-cli unlock" "$cli" unlock --password-file pw src.locked out
measure "qvr-cli keylock" "$cli" keylock src out
measure "qvr-cli keyunlock" "$cli" keyunlock src.keyed out

cp_secs=${secs[0]}
printf '\n%s MiB, median of %d runs, page cache warm\n\n' "$size_mib" "$runs"
printf '%-32s %9s %9s %10s\n' "command" "seconds" "MB/s" "vs cp"
for i in "${!names[@]}"; do
  awk -v n="${names[$i]}" -v s="${secs[$i]}" -v cp="$cp_secs" -v mib="$size_mib" 'BEGIN {
    mbps = (s > 0) ? mib * 1048576 / 1e6 / s : 0
    ratio = (s > 0) ? cp / s : 0
    printf "%-32s %9.3f %9.0f %9.2fx\n", n, s, mbps, ratio
  }'
done
