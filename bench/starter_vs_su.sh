#!/usr/bin/env bash
# Measures `QvStarter GROUP /force` from its start to the start of the main program, beside `su - ACCOUNT -c true`
# for the same account, which bounds it (QvStarter starts the main program through su's login). The main program
# is a script that notes the time it starts; each figure is the median of the runs.
#
#   bench/starter_vs_su.sh [build folder] [runs]     (default: build-bench beside the sources, 15 runs)
#
# As root the group runs as the test account qvother (scripts/test.sh creates it; su asks root for no password);
# otherwise the group runs as the user and su is measured for the user's own account only when it needs no
# password, which is rare, so it is skipped then.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-15}
account=qvother
password=Qv-Other-7

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON -DQV_BUILD_TESTS=OFF \
    -DQV_SANITIZE=OFF >/dev/null
cmake --build "$build" --target QvStarter starter_settings_writer >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/starter_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -m 777 "$work/stamps"
cat >"$work/Quorvane" <<'SCRIPT'
#!/bin/sh
date +%s%N >"$(dirname "$0")/stamps/started"
SCRIPT
chmod 755 "$work/Quorvane"
mkdir -p "$work/home/.config/Quorvane6" "$work/registry"
printf '[Software\\Quorvane6]\nProgram=%s\n' "$work/Quorvane" >"$work/registry/machine.ini"

if [ "$(id -u)" -eq 0 ] && id "$account" >/dev/null 2>&1; then
    "$build/bench/starter_settings_writer" "$work/home/.config/Quorvane6/QvStarter.ini" Bench "$work/task.buj" \
        "$account" "$password"
    with_su=1
else
    echo "Not root or no account $account: the group runs as $(id -un), without su." >&2
    "$build/bench/starter_settings_writer" "$work/home/.config/Quorvane6/QvStarter.ini" Bench "$work/task.buj"
    with_su=0
fi

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

starter_ms() {
    rm -f "$work/stamps/started"
    local start end
    start=$(date +%s%N)
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        QV_REGISTRY_DIR="$work/registry" "$build/qvstarter/QvStarter" Bench /force >/dev/null 2>&1 </dev/null || true
    end=$(cat "$work/stamps/started")
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", (e - s) / 1e6 }'
}

su_ms() {
    local start end
    start=$(date +%s%N)
    su - "$account" -c true </dev/null >/dev/null 2>&1
    end=$(date +%s%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", (e - s) / 1e6 }'
}

starter_ms >/dev/null # caches filled
starter=$(for _ in $(seq "$runs"); do starter_ms; done | median)
echo "QvStarter Bench /force, start to main program: ${starter} ms (median of $runs; target: under 150 ms)"
if [ "$with_su" -eq 1 ]; then
    su_ms >/dev/null
    su=$(for _ in $(seq "$runs"); do su_ms; done | median)
    echo "su - $account -c true:                       ${su} ms (median of $runs)"
    awk -v a="$starter" -v b="$su" 'BEGIN { printf "QvStarter / su: %.2f; QvStarter beyond su: %.1f ms\n", a / b, a - b }'
fi
