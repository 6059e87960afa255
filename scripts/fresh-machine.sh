#!/usr/bin/env bash
# Runs a command of the project as a newcomer's machine would: in a clean Debian 12 (its base system and git, no
# more), on a fresh clone of this checkout's committed state. What the test command needs beyond that, it must
# install itself; a test that passes here passes on the machine the README names.
#
#   sudo bash scripts/fresh-machine.sh [COMMAND...]
#
# COMMAND runs in the clone's folder and defaults to the README's test command, `bash scripts/test.sh`; the quick
# check is `bash scripts/test.sh --tsan-only` (the ThreadSanitizer stage: some minutes instead of most of an hour).
# Needs root (debootstrap, chroot, mount namespaces). The base system is made once, with debootstrap, in
# ${QV_FRESH_CACHE:-/var/tmp/qv-fresh-base}; each run works on a copy of it, removed at the end.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "scripts/fresh-machine.sh needs root (debootstrap, chroot, mount)" >&2 && exit 2; }
[ $# -gt 0 ] || set -- bash scripts/test.sh

cache=${QV_FRESH_CACHE:-/var/tmp/qv-fresh-base}
if [ ! -x "$cache/usr/bin/git" ]; then
    command -v debootstrap >/dev/null ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap >/dev/null
    # The machine's own Debian mirror, so that the base comes from where its packages come from.
    mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    rm -rf "$cache"
    echo "Making a Debian 12 base system in $cache (once)..." >&2
    debootstrap --variant=minbase bookworm "$cache" ${mirror:+"$mirror"} >"$cache.log" 2>&1 ||
        { tail "$cache.log" >&2 && exit 1; }
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        cp /etc/apt/sources.list.d/debian.sources "$cache/etc/apt/sources.list.d/"
        rm -f "$cache/etc/apt/sources.list"
    fi
    cp /etc/resolv.conf "$cache/etc/resolv.conf"
    chroot "$cache" apt-get update -q >>"$cache.log" 2>&1
    chroot "$cache" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q git ca-certificates >>"$cache.log" 2>&1
fi

root=$(mktemp -d /var/tmp/qv-fresh-XXXXXX)
trap 'rm -rf "$root"' EXIT
cp -a "$cache/." "$root/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q "$source_dir" "$root/home/project"
[ -z "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ] ||
    echo "Note: changes not committed in $source_dir are not part of the clone." >&2

# The chroot gets a mount namespace of its own: its root is a mount point with a /proc of its own, so that the
# mount table it reads is that of a machine of its own, and nothing mounted there outlives the run.
unshare --mount --propagation private --fork /bin/bash -c '
    root=$1; shift
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "cd /home/project && exec \"\$@\"" command "$@"' fresh "$root" "$@"
