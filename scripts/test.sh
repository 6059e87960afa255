#!/usr/bin/env bash
# Installs the dependencies, builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole test suite with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Every source file is formatted as .clang-format says.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# Include cycles and includes against the layer order fail the run before anything is built.
/usr/bin/python3 scripts/check-includes.py

build=${QV_TEST_BUILD_DIR:-build-test}
# The benchmarks are built with the tests (and not run), so that a renamed type breaks the build, not the next
# measurement.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=ON
cmake --build "$build"

run_ctest=(ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)")

# Tests of permissions cannot fail for root, so as root the suite runs as an ordinary local test user
# when that user can read the source tree.
tester=qvtester
if [ "$(id -u)" -eq 0 ]; then
    id "$tester" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$tester"
    # A second group of the test user's, for the tests of copies that keep their source's group.
    getent group qvtesters >/dev/null || groupadd qvtesters
    usermod --append --groups qvtesters "$tester"
    # Local accounts for the tests that start programs as another user through su (tests/fakes/FakeUserProcess.h):
    # one with a password, one without any (it cannot log in anyway), and one with a password that has expired.
    id qvother >/dev/null 2>&1 || useradd --create-home --shell /bin/sh qvother
    echo 'qvother:Qv-Other-7' | chpasswd
    id qvnopass >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin qvnopass
    passwd --delete qvnopass >/dev/null
    id qvexpired >/dev/null 2>&1 || useradd --no-create-home --shell /bin/sh qvexpired
    echo 'qvexpired:Qv-Expired-7' | chpasswd
    usermod --expiredate 1 qvexpired
    if runuser -u "$tester" -- test -r CMakeLists.txt -a -x tests/data; then
        chown -R "$tester" "$build"
        exec runuser -u "$tester" -- env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS \
            HOME="$(getent passwd "$tester" | cut -d: -f6)" "${run_ctest[@]}"
    fi
    echo "The test user cannot read $(pwd): running the tests as root." >&2
fi
exec "${run_ctest[@]}"
