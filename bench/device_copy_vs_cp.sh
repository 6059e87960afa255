#!/usr/bin/env bash
# Times QvPortable's copy run (bench/DeviceCopyBench.cpp) on a folder-backed test device holding PHOTOS photos
# of 2 to 8 MiB against "cp -r" of the same folder, page cache warm, source and destination on one file
# system, and prints both times with the ratio (cp time / our time, so 0.9 means 90 % of cp's speed). Median of
# five runs each, every run after a sync into an empty destination. Then it reads a device folder of
# 20,000 files and prints the time and the memory of the listing.
#
#   bench/device_copy_vs_cp.sh [build folder]     (default: build-bench beside the sources)
#   PHOTOS=500 bench/device_copy_vs_cp.sh         (fewer photos; default 2000, about 10 GiB)
#
# The data goes to a folder in the build folder and is deleted at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
photos=${PHOTOS:-2000}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON -DQV_BUILD_TESTS=OFF \
    -DQV_SANITIZE=OFF >/dev/null
cmake --build "$build" --target device_copy_bench >/dev/null
bin=$build/bench/device_copy_bench

data=$(mktemp -d "$build/device-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT

# Photos do not compress: slices of one random block, 2 to 8 MiB each, in camera folders of 500.
mkdir -p "$data/phone/Internal storage/DCIM" "$data/list/Internal storage/Many"
/usr/bin/python3 - "$data/phone/Internal storage/DCIM" "$photos" <<'PY'
import os, random, sys
rnd = random.Random(1)
block = os.urandom(16 << 20)
for i in range(int(sys.argv[2])):
    folder = f"{sys.argv[1]}/{100 + i // 500}CAMERA"
    os.makedirs(folder, exist_ok=True)
    size = rnd.randint(2 << 20, 8 << 20)
    start = rnd.randrange(0, len(block) - size)
    with open(f"{folder}/IMG_{i:05d}.JPG", "wb") as f:
        f.write(block[start:start + size])
PY
/usr/bin/python3 - "$data/list/Internal storage/Many" <<'PY'
import sys
for i in range(20000):
    open(f"{sys.argv[1]}/IMG_{i:05d}.JPG", "wb").close()
PY
size=$(du -sm "$data/phone" | cut -f1)
cat "$data/phone/Internal storage/DCIM"/*/* >/dev/null

# The runs of both alternate, so that a noisy neighbour weighs on both alike; each time is the median of REPEAT
# runs (default 5).
median() { sort -n | awk '{ t[NR] = $1 } END { print (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) }'; }
cp_times=()
our_times=()
for _ in $(seq "${REPEAT:-5}"); do
    rm -rf "$data/out"
    sync
    start=$(date +%s.%N)
    cp -r "$data/phone" "$data/out"
    end=$(date +%s.%N)
    cp_times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')")

    rm -rf "$data/out"
    sync
    our_times+=("$(QV_TEST_DEVICES="$data/phone" "$bin" copy "$data/out")")
done
best_cp=$(printf '%s\n' "${cp_times[@]}" | median)
best_ours=$(printf '%s\n' "${our_times[@]}" | median)
rm -rf "$data/out"

printf '%-44s %10s %10s %8s\n' "copy run, $photos photos ($size MiB)" "cp -r s" "ours s" "ratio"
printf '%-44s %10.3f %10.3f %8.2f\n' "" "$best_cp" "$best_ours" \
    "$(awk -v a="$best_cp" -v b="$best_ours" 'BEGIN { print a / b }')"

read -r seconds objects peak grown < <(QV_TEST_DEVICES="$data/list" "$bin" list)
printf 'listing a folder of 20,000 files: %s s, %s objects, peak memory %s KiB, tree %s KiB\n' \
    "$seconds" "$objects" "$peak" "$grown"
