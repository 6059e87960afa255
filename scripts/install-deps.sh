#!/usr/bin/env bash
# Installs everything the suite needs to build, run and test, from Debian packages.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    zlib1g-dev libpcre2-dev libssl-dev gettext
    libgtest-dev libgmock-dev libbenchmark-dev
    dbus dbus-x11 python3 python3-dbusmock python3-cryptography python3-aiosmtpd openssl ca-certificates p7zip-full zip unzip
    systemd
    # The C library's debugging symbols: without them the ThreadSanitizer build's reports cannot name the C library's
    # own routines, and the one suppression of tests/tsan.supp that names such a routine (its time-zone set-up)
    # would not match.
    libc6-dbg
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
