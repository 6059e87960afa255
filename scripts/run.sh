#!/usr/bin/env bash
# Installs the dependencies, builds the suite and starts QvMail.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
cmake --build build
exec build/qvmail/QvMail "$@"
