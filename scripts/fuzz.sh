#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer and runs
# each for a while: scripts/fuzz.sh [SECONDS per target, default 30]. Not part of the test suite.
# Each target keeps its corpus in the build folder, so later runs go on from it; a crash leaves its input there
# (crash-*) and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
build=${QV_FUZZ_BUILD_DIR:-build-fuzz}

bash scripts/install-deps.sh
# clang and its runtime libraries, libFuzzer among them.
missing=()
for p in clang libclang-rt-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# clang's -Wconversion also warns of sign changes, which the suite's warning set (that of GCC) does not make errors.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON \
    -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-Wno-error=sign-conversion
targets=(IniReaderFuzz IniWriterFuzz StoredPasswordFuzz NumberParseFuzz AesStreamFuzz TaskStoreFuzz DeviceTaskFuzz
    WatchdogSettingsFuzz BackupTaskFuzz StarterSettingsFuzz)
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/tests/lsan.supp}
# The parsers log what they refuse; a fuzz run would drown in it.
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-"*.warning=false"}
failed=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    seeds=()
    # The ini fixtures of the tests are a good start for the ini reader; the file readers start from a sample file.
    [ "$target" = IniReaderFuzz ] && seeds=(tests/data/foundation tests/data/qvmail)
    [ -d "fuzz/seeds/$target" ] && seeds+=("fuzz/seeds/$target")
    echo "== $target: $seconds s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$build/" "$corpus" "${seeds[@]}"; then
        failed+=("$target")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz targets that failed: ${failed[*]} (inputs in $build/crash-*)" >&2
    exit 1
fi
echo "All ${#targets[@]} fuzz targets ran $seconds s without a finding."
