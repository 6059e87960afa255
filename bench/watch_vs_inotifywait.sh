#!/usr/bin/env bash
# Builds and runs the directory watcher's measurements beside `inotifywait -r -m` (inotify-tools, installed here
# from Debian when missing):
#   - starting to watch a tree of 50,000 folders (one small file in each): time and memory, ours and inotifywait's
#     (median of five, by turns, after a first walk has filled the system's caches);
#   - 1,000 changes of files, each timed from the write to its name reaching the main thread;
#   - a burst of 100,000 file creations: what arrived, what is missing, what came twice.
#
#   bench/watch_vs_inotifywait.sh [build folder]     (default: build-bench beside the sources)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
folders=50000

if ! command -v inotifywait >/dev/null; then
    as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
    as_root apt-get update >/dev/null
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends inotify-tools >/dev/null
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON -DQV_BUILD_TESTS=OFF \
    -DQV_SANITIZE=OFF >/dev/null
cmake --build "$build" --target directory_watch_bench >/dev/null
bench=$build/bench/directory_watch_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/watch_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$bench" tree "$work/tree" "$folders" >/dev/null
find "$work/tree" >/dev/null

value() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# inotifywait: from its start until it says the watches are established; its memory then.
inotifywait_start() {
    local start end pid line rss
    start=$(date +%s%N)
    # The shell tells its id before it becomes inotifywait, so that the id always comes first.
    exec {out}< <(sh -c 'echo "pid=$$"; exec inotifywait -r -m -e create,delete,move,modify "$1" 2>&1 >/dev/null' \
        sh "$work/tree")
    read -r line <&$out
    pid=${line#pid=}
    while read -r line <&$out; do
        [[ $line == *"Watches established"* ]] && break
    done
    end=$(date +%s%N)
    rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")
    kill "$pid"
    exec {out}<&-
    echo "start_ms=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) / 1e6 }') rss_kib=$rss"
}

ours_ms=() ours_rss=() ours_added=() iw_ms=() iw_rss=()
for _ in 1 2 3 4 5; do
    r=$("$bench" start "$work/tree")
    ours_ms+=("$(value start_ms "$r")") ours_rss+=("$(value rss_kib "$r")") ours_added+=("$(value rss_added_kib "$r")")
    r=$(inotifywait_start)
    iw_ms+=("$(value start_ms "$r")") iw_rss+=("$(value rss_kib "$r")")
done
ours_ms=$(median "${ours_ms[@]}") ours_rss=$(median "${ours_rss[@]}") ours_added=$(median "${ours_added[@]}")
iw_ms=$(median "${iw_ms[@]}") iw_rss=$(median "${iw_rss[@]}")

printf 'Starting to watch %d folders (one file in each), median of 5, ours and inotifywait by turns\n' "$folders"
printf '  %-28s %10s ms   memory %7s KiB (of which the tree: %s KiB)\n' "directory watcher" "$ours_ms" "$ours_rss" \
    "$ours_added"
printf '  %-28s %10s ms   memory %7s KiB\n' "inotifywait -r -m" "$iw_ms" "$iw_rss"
printf '  time ratio %.2f (target: at most 1.00), memory ratio %.2f (target: at most 1.50)\n' \
    "$(awk -v a="$ours_ms" -v b="$iw_ms" 'BEGIN { print a / b }')" \
    "$(awk -v a="$ours_rss" -v b="$iw_rss" 'BEGIN { print a / b }')"

mkdir -p "$work/latency"
r=$("$bench" latency "$work/latency" 1000)
printf '\nChange to name in the main thread, 1000 changes: median %s ms (target: under 20), p90 %s ms, p99 %s ms, max %s ms, missed %s\n' \
    "$(value median_ms "$r")" "$(value p90_ms "$r")" "$(value p99_ms "$r")" "$(value max_ms "$r")" "$(value missed "$r")"

mkdir -p "$work/burst"
r=$("$bench" burst "$work/burst" 100000)
printf '\nBurst of %s file creations: reported %s, missing %s, reported twice %s, queue overflows %s, other errors %s, %s s\n' \
    "$(value created "$r")" "$(value reported "$r")" "$(value missing "$r")" "$(value twice "$r")" \
    "$(value overflows "$r")" "$(value errors "$r")" "$(value seconds "$r")"
