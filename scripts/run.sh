#!/usr/bin/env bash
# Installs the dependencies, builds the suite and starts one of its programs:
#
#   scripts/run.sh [qvmail|qvstarter|qvportable|qvwatchdog] [--demo] [ARGS...]
#
# QvMail is the default; ARGS go to the program. With --demo the program runs in a demo home under build/demo/,
# made afresh each time (scripts/demo-home.py): its own home, XDG and registry folders with a Thunderbird profile,
# a stand-in main program, a phone, a folder of notes and its backup task. The user's own files and settings are
# neither read nor written there.
set -euo pipefail
cd "$(dirname "$0")/.."

program=QvMail
case "${1:-}" in
qvmail) shift ;;
qvstarter) program=QvStarter && shift ;;
qvportable) program=QvPortable && shift ;;
qvwatchdog) program=QvWatchdog && shift ;;
esac
demo=false
if [ "${1:-}" = --demo ]; then
    demo=true
    shift
fi
executable="build/${program,,}/$program"

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
cmake --build build

# The main program as the programs look for it: the executable that value Program of [Software\Quorvane6] in the
# machine's registry file names, else "Quorvane" or "Quorvane.exe" beside the program.
main_program_found() {
    local registry=/etc/xdg/quorvane-registry.ini named
    [ -z "${QV_REGISTRY_DIR:-}" ] || registry="$QV_REGISTRY_DIR/machine.ini"
    named=$(awk '{ sub(/\r$/, "") }
                 /^\[/ { section = tolower($0) == "[software\\quorvane6]"; next }
                 section && tolower($0) ~ /^program=/ { sub(/^[^=]*=/, ""); print; exit }' "$registry" 2>/dev/null) ||
        true
    [ -n "$named" ] && [ -f "$named" ] && [ -x "$named" ] && return 0
    [ -x "$(dirname "$executable")/Quorvane" ] || [ -x "$(dirname "$executable")/Quorvane.exe" ]
}

# One line naming what the program needs and this machine lacks, and the demo that brings it along.
say_what_is_missing() {
    local needs=() documents
    case "$program" in
    QvMail)
        [ -f ~/.thunderbird/profiles.ini ] || [ -f ~/.var/app/org.mozilla.Thunderbird/.thunderbird/profiles.ini ] ||
            [ -f ~/snap/thunderbird/common/.thunderbird/profiles.ini ] ||
            needs+=("a Thunderbird profile (~/.thunderbird/profiles.ini, or the Flatpak or Snap one)")
        main_program_found || needs+=("the main backup program Quorvane")
        ;;
    QvStarter)
        main_program_found || needs+=("the main backup program Quorvane")
        ;;
    QvPortable)
        [ -n "${QV_TEST_DEVICES:-}" ] ||
            compgen -G "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/gvfs/[mg][tp]*:*" >/dev/null ||
            compgen -G "/media/$(id -un)/*" >/dev/null || compgen -G "/run/media/$(id -un)/*" >/dev/null ||
            needs+=("a phone, camera or removable medium, and none is mounted")
        ;;
    QvWatchdog)
        # xdg-user-dir names the home folder itself for a documents folder that is not set up.
        documents=$(xdg-user-dir DOCUMENTS 2>/dev/null) || true
        [ -n "$documents" ] && [ "$documents" != "$HOME" ] || documents=~/Documents
        compgen -G "$documents/Quorvane/*.buj" >/dev/null ||
            needs+=("backup tasks of the main program to watch, and $documents/Quorvane/ holds none")
        ;;
    esac
    if [ ${#needs[@]} -gt 0 ]; then
        local list="${needs[0]}"
        [ ${#needs[@]} -eq 1 ] || list="${needs[0]} and ${needs[1]}"
        echo "run.sh: $program needs $list; bash scripts/run.sh ${program,,} --demo shows it at work on samples." >&2
    fi
}

# Points HOME and the XDG runtime folder at the demo home while the session's display and bus stay reachable:
# the Wayland socket and the session bus lie in the session's runtime folder, the X11 authority in its home.
enter_demo_home() {
    if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY:0:1}" != / ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
        export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
    fi
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -S "${XDG_RUNTIME_DIR:-}/bus" ]; then
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
    fi
    if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -f ~/.Xauthority ]; then
        export XAUTHORITY=~/.Xauthority
    fi
    # shellcheck source=/dev/null
    source "$demo_dir/environment"
}

if ! $demo; then
    say_what_is_missing
    exec "$executable" "$@"
fi

demo_dir="$(pwd)/build/demo"
/usr/bin/python3 scripts/demo-home.py build "$demo_dir"
echo "Demo home: $demo_dir (made afresh by each --demo; your own files and settings are not used)."
echo "In it:"
case "$program" in
QvMail)
    echo "  QvMail shows the Thunderbird profile \"Sample mail\" of home/.thunderbird (the default one, so named"
    echo "  \"Default user\"). \"Start backup\" writes its job to home/Documents/Quorvane/ and starts the stand-in"
    echo "  main program, which copies the profile as zip files into home/Backup/Mail/ (\"Show backup log file\""
    echo "  lists each copy). \"Start restore\" then finds that backup and unpacks it into the profile's folder."
    ;;
QvStarter)
    echo "  QvStarter shows the group \"Sample group\" with the backup task of home/Notes. \"Start backup\" starts"
    echo "  the stand-in main program, which notes its command line and task in main-program/runs/."
    ;;
QvPortable)
    echo "  QvPortable shows the phone \"Sample Phone\", the folder devices/Sample Phone. Choose folders of its tree"
    echo "  and copy them, to home/Backup/Phone for instance; \"Open task\" offers the saved task \"Sample phone"
    echo "  photos\", which copies its camera folder there."
    ;;
QvWatchdog)
    echo "  QvWatchdog lists home/Notes, the folder of the backup task \"Sample notes\". After \"Start\" (or started"
    echo "  with /force) it watches it: a file changed or added there is copied within five seconds to"
    echo "  home/Backup/Notes, below its full path."
    ;;
esac
echo "The other programs: bash scripts/run.sh qvmail|qvstarter|qvportable|qvwatchdog --demo"
enter_demo_home
cd "$HOME"
exec "$OLDPWD/$executable" "$@"
