#!/usr/bin/env bash
# Times the copy routine (bench/CopyThreadBench.cpp) and the system's tools on the same data, page cache warm,
# source and destination on one file system, and prints both times with the ratio (tool time / our time, so
# above 1 means faster than the tool). Each time is the median of REPEAT runs (default 5): the machine may be
# shared, and the median is what a noisy neighbour moves least.
#
#   bench/copy_vs_tools.sh [build folder]     (default: build-bench beside the sources)
#
# The data (about 2 GiB) goes to a folder in the build folder and is deleted at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}

command -v pigz >/dev/null || apt-get install -y pigz >/dev/null

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON -DQV_BUILD_TESTS=OFF \
    -DQV_SANITIZE=OFF >/dev/null
cmake --build "$build" --target copy_thread_bench >/dev/null
ours_bin=$build/bench/copy_thread_bench

data=$(mktemp -d "$build/copy-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT
threads=$(nproc)

# Compressible data of the kind a backup sees: the system's own programs, libraries and documents.
# (head ends the pipe early, which the commands before it report as a failure.)
corpus() {
    set +o pipefail
    find /usr/lib /usr/share -type f -size +1k 2>/dev/null | sort | xargs cat 2>/dev/null | head -c "$1"
    set -o pipefail
}

head -c $((1 << 30)) /dev/urandom >"$data/big.bin"
corpus $((256 << 20)) >"$data/mixed.bin"
mkdir "$data/small" "$data/many"
/usr/bin/python3 - "$data/mixed.bin" "$data/small" "$data/many" "$threads" <<'PY'
import random, sys
corpus = open(sys.argv[1], "rb").read()
rnd = random.Random(1)
for i in range(10000):
    size = rnd.randint(1024, 65536)
    start = rnd.randrange(0, len(corpus) - size)
    open(f"{sys.argv[2]}/f{i:05d}", "wb").write(corpus[start:start + size])
for i in range(4 * int(sys.argv[4])):
    size = 8 << 20
    start = rnd.randrange(0, len(corpus) - size)
    open(f"{sys.argv[3]}/m{i:03d}", "wb").write(corpus[start:start + size])
PY
cat "$data/big.bin" "$data/mixed.bin" "$data"/small/* "$data"/many/* >/dev/null

repeat=${REPEAT:-5}
# The median of the times on standard input, one a line, then their least and greatest: "median min max".
spread() {
    sort -n | awk '{ t[NR] = $1 } END { print (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2), t[1], t[NR] }'
}
# Runs our benchmark with the arguments OursArgs and the tool's command Tool by turns, REPEAT times each, so that a
# busy neighbour weighs on both alike, and prints the spread of each: "ours min max tool min max". Each Prepare
# runs before its try and is not timed; it leaves the folders as the data was made (nothing of an earlier try in
# them), and the data written so far is then synced, so that no try pays for the writeback of the one before. All
# four are evaluated as shell text.
pair() {
    local prep_ours=$1 ours_args=$2 prep_tool=$3 tool=$4 start end
    local -a o=() t=()
    for _ in $(seq "$repeat"); do
        eval "$prep_ours"
        sync
        o+=("$(eval "\"\$ours_bin\" $ours_args")")
        eval "$prep_tool"
        sync
        start=$(date +%s.%N)
        eval "$tool" >/dev/null
        end=$(date +%s.%N)
        t+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')")
    done
    echo "$(printf '%s\n' "${o[@]}" | spread) $(printf '%s\n' "${t[@]}" | spread)"
}

rows=()
# A row of the table: what, our spread, the tool, its spread.
row() { rows+=("$1|$2|$3|$4"); }

read -r o omin omax t tmin tmax < <(pair 'rm -f "$data/out.bin"' 'copy "$data/big.bin" "$data/out.bin"' \
    'rm -f "$data/out.bin"' 'cp "$data/big.bin" "$data/out.bin"')
row "1 GiB file copied" "$o $omin $omax" "cp" "$t $tmin $tmax"

read -r o omin omax t tmin tmax < <(pair 'rm -rf "$data/small.out"; mkdir "$data/small.out"' \
    'files "$data/small" "$data/small.out"' 'rm -rf "$data/small.out"' 'cp -r "$data/small" "$data/small.out"')
row "10,000 files of 1-64 KiB" "$o $omin $omax" "cp -r" "$t $tmin $tmax"

read -r o omin omax t tmin tmax < <(pair 'rm -f "$data/mixed.gz"' 'gzip "$data/mixed.bin" "$data/mixed.gz"' \
    'rm -f "$data/tool.gz"' 'gzip -6 -c "$data/mixed.bin" >"$data/tool.gz"')
row "256 MiB into gzip" "$o $omin $omax" "gzip -6" "$t $tmin $tmax"

# pigz writes its .gz files beside the input: each side's try starts with none of them there.
read -r o omin omax t tmin tmax < <(pair 'rm -rf "$data/many.out" "$data"/many/*.gz; mkdir "$data/many.out"' \
    'gzipfiles "$data/many" "$data/many.out" "$threads"' 'rm -f "$data"/many/*.gz' 'pigz -6 -k "$data"/many/m*[0-9]')
rm -f "$data"/many/*.gz
row "$((4 * threads)) files of 8 MiB into gzip, $threads threads" "$o $omin $omax" "pigz -6" "$t $tmin $tmax"

read -r o omin omax t tmin tmax < <(pair : 'verify "$data/mixed.gz"' : 'gzip -dc "$data/mixed.gz" >/dev/null')
row "256 MiB gzip read back" "$o $omin $omax" "gzip -dc" "$t $tmin $tmax"

# Each time is the median, with the least and the greatest of the tries after it: their distance is the noise.
printf '%-40s %-22s %-8s %-22s %6s\n' "" "ours (s) [min-max]" "tool" "tool (s) [min-max]" "ratio"
for r in "${rows[@]}"; do
    IFS='|' read -r what ours tool theirs <<<"$r"
    read -r o omin omax <<<"$ours"
    read -r t tmin tmax <<<"$theirs"
    printf '%-40s %-22s %-8s %-22s %6s\n' "$what" "$o [$omin-$omax]" "$tool" "$t [$tmin-$tmax]" \
        "$(awk -v a="$t" -v b="$o" 'BEGIN { printf "%.2f", a / b }')"
done
