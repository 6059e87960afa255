#!/usr/bin/env bash
# Installs a build into a temporary folder (DESTDIR) and checks that the programs, the translation catalogues, the
# help pages and the programs' icons land where the installed programs look for them.
# Usage: check-install.sh BUILD_DIR BIN_DIR ICON_DIR PROGRAMS... -- ICONS...
# BIN_DIR and ICON_DIR are the full installation folders; ICONS are the programs that install an icon.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$1 bin_dir=$2 icon_dir=$3
shift 3
programs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    programs+=("$1")
    shift
done
[ $# -gt 0 ] && shift
icons=("$@")

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" >/dev/null

missing=0
expect() { # TEST PATH
    if ! test "$1" "$2"; then
        echo "not installed: ${2#"$root"}" >&2
        missing=1
    fi
}

bin="$root$bin_dir"
for program in "${programs[@]}"; do
    expect -x "$bin/$program"
done
# The programs find the catalogues and the help beside them: in ../share below their folder.
for po in "$source_dir"/po/*/*.po; do
    language=$(basename "$(dirname "$po")")
    expect -f "$bin/../share/locale/$language/LC_MESSAGES/$(basename "$po" .po).mo"
done
for page in "$source_dir"/help/*.html; do
    expect -f "$bin/../share/quorvane/help/$(basename "$page")"
done
for icon in "${icons[@]}"; do
    expect -f "$root$icon_dir/$icon.svg"
done
exit $missing
