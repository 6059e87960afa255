#!/usr/bin/env bash
# Installs the dependencies, builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole test suite with ctest; then runs the tests of the threaded code again in a second build with
# ThreadSanitizer, where a data race fails the run.
#
#   scripts/test.sh [--tsan-only]
#
# --tsan-only builds and runs only the ThreadSanitizer stage (a quick check, as in scripts/fresh-machine.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

main_stage=true
case "${1:-}" in
--tsan-only) main_stage=false ;;
"") ;;
*) echo "usage: scripts/test.sh [--tsan-only]" >&2 && exit 2 ;;
esac

bash scripts/install-deps.sh

# Every source file is formatted as .clang-format says.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# Include cycles and includes against the layer order fail the run before anything is built.
/usr/bin/python3 scripts/check-includes.py

build=${QV_TEST_BUILD_DIR:-build-test}
if $main_stage; then
    # The benchmarks are built with the tests (and not run), so that a renamed type breaks the build, not the next
    # measurement.
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=ON
    cmake --build "$build"
fi

# ThreadSanitizer excludes the other sanitizers, hence a build of its own; it builds only the test programs of the
# code that runs on several threads (tests/CMakeLists.txt), to keep the run short on a machine with few cores.
tsan_build=${QV_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_TSAN=ON -DQV_BUILD_TESTS=ON
cmake --build "$tsan_build" --target threaded_tests

run_ctest=(ctest --output-on-failure --timeout 300 -j "$(nproc)")
as_tester=()

# Tests of permissions cannot fail for root, so as root the suite runs as an ordinary local test user
# when that user can read the source tree.
tester=qvtester
if [ "$(id -u)" -eq 0 ]; then
    id "$tester" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$tester"
    # A second group of the test user's, for the tests of copies that keep their source's group.
    getent group qvtesters >/dev/null || groupadd qvtesters
    usermod --append --groups qvtesters "$tester"
    # Local accounts for the tests that start programs as another user through su (tests/fakes/FakeUserProcess.h):
    # one with a password, one without any (it cannot log in anyway), one without any whose shell works but is not
    # listed in /etc/shells (a link to dash), and one with a password that has expired.
    id qvother >/dev/null 2>&1 || useradd --create-home --shell /bin/sh qvother
    echo 'qvother:Qv-Other-7' | chpasswd
    id qvnopass >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin qvnopass
    passwd --delete qvnopass >/dev/null
    ln -sfn /bin/dash /usr/local/bin/qv-unlisted-sh
    id qvblank >/dev/null 2>&1 || useradd --create-home qvblank
    usermod --shell /usr/local/bin/qv-unlisted-sh qvblank
    passwd --delete qvblank >/dev/null
    id qvexpired >/dev/null 2>&1 || useradd --no-create-home --shell /bin/sh qvexpired
    echo 'qvexpired:Qv-Expired-7' | chpasswd
    usermod --expiredate 1 qvexpired
    # Groups of the test user's that others share, for the tests of folders that only the user may write: qvshared
    # lists qvother as a member too, and qvother is the primary group of the account qvother.
    getent group qvshared >/dev/null || groupadd qvshared
    usermod --append --groups qvshared qvother
    usermod --append --groups qvshared,qvother "$tester"
    # qvother's login profile misbehaves for the tests of logons that never finish, and only for them: it prints
    # without end for a program named .../qv-profile-floods-N, waits for one named .../qv-profile-hangs-N, and
    # passes for the logon's start and takes the answer meant for it for one named .../qv-profile-fakes-N; for one
    # named .../qv-profile-chatty-N it starts a job in the background that, once the file
    # .../qv-profile-chatty-N.started is there, writes 400 KB to the terminal and then the file
    # .../qv-profile-chatty-N.written. qvblank's profile, for a program named .../qv-profile-prompts-N, writes
    # "asked" to .../qv-profile-prompts-N.typed, prompts "Password: " with echo off and adds what it reads there.
    # N is a number unique to the test's run (tests/fakes/FakeUserProcess.h).
    add_hooks() { # account, hooks line
        local profile
        profile="$(getent passwd "$1" | cut -d: -f6)/.profile"
        if ! grep -qxF -- "$2" "$profile" 2>/dev/null; then
            touch "$profile"
            sed -i '/# qv-test-hooks$/d' "$profile"
            printf '%s\n' "$2" >>"$profile"
            chown "$1": "$profile"
        fi
    }
    add_hooks qvother 'case $1 in */qv-profile-floods-*) yes "$1" ;; */qv-profile-hangs-*) sleep "2000.${1##*-}" & sleep "1000.${1##*-}" ;; */qv-profile-fakes-*) printf "\001QV-START\n"; read -r x ;; */qv-profile-chatty-*) { until [ -e "$1.started" ]; do sleep 0.1; done; yes "$1" | head -c 400000; : >"$1.written"; } & ;; esac # qv-test-hooks'
    add_hooks qvblank 'case $1 in */qv-profile-prompts-*) printf asked >"$1.typed"; printf "Password: "; stty -echo; IFS= read -r pw; stty echo; printf "%s" "$pw" >>"$1.typed" ;; esac # qv-test-hooks'
    if runuser -u "$tester" -- test -r CMakeLists.txt -a -x tests/data; then
        chown -R "$tester" "$tsan_build"
        ! $main_stage || chown -R "$tester" "$build"
        as_tester=(runuser -u "$tester" -- env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS
            HOME="$(getent passwd "$tester" | cut -d: -f6)")
    else
        echo "The test user cannot read $(pwd): running the tests as root." >&2
    fi
fi
# Both builds' tests run, even when the first fail, so that one run shows every failure.
status=0
! $main_stage || "${as_tester[@]}" "${run_ctest[@]}" --test-dir "$build" || status=$?
"${as_tester[@]}" "${run_ctest[@]}" --test-dir "$tsan_build" || status=$?
exit "$status"
