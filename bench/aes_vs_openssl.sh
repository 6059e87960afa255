#!/usr/bin/env bash
# Builds and runs the AES stream benchmark, times `openssl enc -aes-256-ctr` over the same amount of data and
# prints both throughputs with their ratio. Ours also computes the HMAC-SHA1 authentication code, which openssl's
# plain counter mode does not; openssl reads its data from a file in memory (/dev/shm when there is one).
#
#   bench/aes_vs_openssl.sh [build folder]     (default: build-bench beside the sources)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
mib=256

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON -DQV_BUILD_TESTS=OFF \
    -DQV_SANITIZE=OFF >/dev/null
cmake --build "$build" --target aes_stream_bench >/dev/null

# CSV columns: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
csv=$("$build/bench/aes_stream_bench" --benchmark_format=csv 2>/dev/null)
ours() { awk -F, -v n="\"$1/" 'index($1, n) == 1 { printf "%.1f", $6 / 1048576 }' <<<"$csv"; }
ours_enc=$(ours BM_EncryptStream)
ours_dec=$(ours BM_DecryptStream)

tmp=$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")
data=$(mktemp "$tmp/aes_bench.XXXXXX")
trap 'rm -f "$data"' EXIT
head -c $((mib << 20)) /dev/urandom >"$data"
key=$(openssl rand -hex 32)
iv=$(openssl rand -hex 16)

# Best of three runs, in MiB/s.
openssl_rate() {
    local best=0 start end rate
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        openssl enc "$@" -aes-256-ctr -K "$key" -iv "$iv" -in "$data" -out /dev/null
        end=$(date +%s.%N)
        rate=$(awk -v m=$mib -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", m / (e - s) }')
        best=$(awk -v a="$best" -v b="$rate" 'BEGIN { print (b > a ? b : a) }')
    done
    echo "$best"
}
ssl_enc=$(openssl_rate -e)
ssl_dec=$(openssl_rate -d)

printf '%s MiB stream, AES-256\n' "$mib"
printf '%-8s %22s %30s %8s\n' "" "AES stream (MiB/s)" "openssl enc -aes-256-ctr (MiB/s)" "ratio"
for row in "encrypt $ours_enc $ssl_enc" "decrypt $ours_dec $ssl_dec"; do
    set -- $row
    printf '%-8s %22s %30s %8s\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')"
done
