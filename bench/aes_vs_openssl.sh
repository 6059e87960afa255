#!/usr/bin/env bash
# Builds and runs the AES stream benchmark and puts its throughput beside the one-core limit of the stream's
# layout: every byte is encrypted with AES-256 in counter mode and hashed with HMAC-SHA1 on one core, so the
# stream cannot be faster than 1 / (1/AES + 1/SHA-1), with both rates from `openssl speed` on this machine in
# this run (16 KiB blocks). The ratio printed is the stream's throughput over that limit.
#
# "memory" streams 256 MiB from one buffer in main memory to another, so it also pays for the two copies that
# reading into and writing out of the stream function's block take; "cached devices" keeps the data in the
# processor's cache, as openssl speed does, and measures the stream function alone.
#
#   bench/aes_vs_openssl.sh [build folder]     (default: build-bench beside the sources)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON -DQV_BUILD_TESTS=OFF \
    -DQV_SANITIZE=OFF >/dev/null
cmake --build "$build" --target aes_stream_bench >/dev/null

# The machine may be shared: each figure is the best of three rounds, and every round runs our benchmark and
# openssl's back to back, so that both see the same machine.
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > a ? b : a) }'; }
# openssl speed divides by the processor time it used, not by the time that passed; so does ours (the rate
# over real time, times real over processor time), so that other load on the machine counts against neither.
# CSV columns: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
ours() { awk -F, -v n="\"$1/" 'index($1, n) == 1 { printf "%.1f", $6 * $3 / $4 / 1048576 }' <<<"$csv"; }
# openssl speed -mr prints "+F:<n>:<name>:<bytes per second>" for the one block size asked for.
speed() {
    openssl speed -mr -evp "$1" -bytes 16384 -seconds 2 2>/dev/null |
        awk -F: '$1 == "+F" { printf "%.1f", $4 / 1048576 }'
}
names=(BM_EncryptStream BM_DecryptStream BM_EncryptCached BM_DecryptCached)
labels=("encrypt, memory" "decrypt, memory" "encrypt, cached devices" "decrypt, cached devices")
rates=(0 0 0 0)
aes=0
sha=0
for _ in 1 2 3; do
    csv=$("$build/bench/aes_stream_bench" --benchmark_format=csv 2>/dev/null)
    for i in "${!names[@]}"; do
        rates[i]=$(best "${rates[i]}" "$(ours "${names[i]}")")
    done
    aes=$(best "$aes" "$(speed aes-256-ctr)")
    sha=$(best "$sha" "$(speed sha1)")
done
limit=$(awk -v a="$aes" -v s="$sha" 'BEGIN { printf "%.1f", 1 / (1 / a + 1 / s) }')

printf 'openssl speed (16 KiB blocks): AES-256-CTR %s MiB/s, SHA-1 %s MiB/s; one-core limit %s MiB/s\n' \
    "$aes" "$sha" "$limit"
printf '%-26s %18s %8s\n' "AES-256 stream" "MiB/s" "ratio"
for i in "${!names[@]}"; do
    printf '%-26s %18s %8s\n' "${labels[i]}" "${rates[i]}" \
        "$(awk -v r="${rates[i]}" -v l="$limit" 'BEGIN { printf "%.2f", r / l }')"
done
