#!/usr/bin/env bash
# The demo of "scripts/run.sh --demo" without a display: prepares a demo home in a folder of its own, runs each
# program unattended in it and checks that each did its job there. Usage: check-demo.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
scripts=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-demo-check.XXXXXX")
watchdog=
cleanup() {
    [ -z "$watchdog" ] || kill -KILL "$watchdog" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 "$scripts/demo-home.py" "$build" "$work/demo"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_ID DBUS_SESSION_BUS_ADDRESS
# shellcheck source=/dev/null
source "$work/demo/environment"
# Never the real logind, should a run ask for an action after it by mistake.
export QV_LOGIND_BUS_ADDRESS="unix:path=$work/no-bus"
runs="$work/demo/main-program/runs"
settings="$XDG_CONFIG_HOME/Quorvane6"
jobs="$HOME/Documents/Quorvane"
cd "$work"

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
# run NAME PROGRAM ARGS...: runs the program with nobody to answer; a status other than 0 is a failure.
run() {
    local name=$1 status=0
    shift
    "$@" </dev/null 2>"$work/$name.err" || status=$?
    [ "$status" -eq 0 ] || fail "$name ended with status $status: $(cat "$work/$name.err")"
}
# contains FILE TEXT: FILE holds the line TEXT (the jobs' lines end in CR LF).
contains() {
    tr -d '\r' <"$1" 2>/dev/null | grep -qxF -- "$2" || fail "$1 lacks the line \"$2\""
}

# QvMail backs up the sample profile: it writes the job and starts the main program on it.
run QvMail "$build/qvmail/QvMail" "Sample mail" /force
contains "$runs/tb-Sample mail.buj.txt" "$jobs/tb-Sample mail.buj"
contains "$runs/tb-Sample mail.buj.txt" "Source=$HOME/.thunderbird/demo.sample"
contains "$runs/tb-Sample mail.buj.txt" "Destination=$HOME/Backup/Mail"
# The stand-in wrote the job's log where the window's "Show backup log file" looks for it, naming what it copied.
grep -q "^Quorvane - .* - tb-Sample mail.buj$" "$settings/tb-Sample mail.log" || fail "no log of QvMail's backup"
grep -q "^  Copied: .*/Mail/Local Folders/Inbox -> " "$settings/tb-Sample mail.log" ||
    fail "the log of QvMail's backup does not name the copies"
# The profile's files lie in zip files where the main program puts them: below the backup folder, in the folder of
# the profile's drive, then the profile's path on it. That is where "Start restore" finds them (bu-profiles.ini).
profile="$HOME/.thunderbird/demo.sample"
/usr/bin/python3 -c 'import sys; sys.exit("Path=" + sys.argv[2] not in open(sys.argv[1], encoding="utf-16").read().splitlines())' \
    "$HOME/Backup/Mail/bu-profiles.ini" "$profile" 2>/dev/null || fail "bu-profiles.ini does not name the profile's folder"
inbox_zip=$(find "$HOME/Backup/Mail" -path "*/.thunderbird/demo.sample/Mail/Local Folders/Inbox.zip" | head -n 1)
[ -n "$inbox_zip" ] && [ -f "${inbox_zip%/Mail/Local Folders/Inbox.zip}/prefs.js.zip" ] ||
    fail "QvMail's backup does not hold the profile's files"
/usr/bin/python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).read("Inbox") != open(sys.argv[2], "rb").read())' \
    "$inbox_zip" "$profile/Mail/Local Folders/Inbox" 2>/dev/null || fail "the backup of the Inbox is not the Inbox"

# The stand-in itself: it writes a restore job's log where its [Restore] section names it, counts only the files it
# copied, and copies nothing for "/edit", where the main program would open the task for editing.
stand_in="$work/demo/main-program/Quorvane"
printf '[Restore]\nSource=%s\nDestDir=%s\nLogName=%%taskname%%.log\nUnCompress=3\n' \
    "${inbox_zip%/Mail/Local Folders/Inbox.zip}" "$HOME/Restored" >"$jobs/Restore check.rsj"
run "stand-in restore" "$stand_in" "$jobs/Restore check.rsj" /restore
grep -q "^Quorvane - .* - Restore check.rsj$" "$settings/Restore check.log" || fail "no log of the restore job"
grep -q "^==> [1-9][0-9]* files restored to $HOME/Restored$" "$settings/Restore check.log" ||
    fail "the log of the restore job does not count what came back"
cmp -s "$profile/Mail/Local Folders/Inbox" "$HOME/Restored/Mail/Local Folders/Inbox" || fail "the Inbox did not come back"
# A destination below a file takes no copy: each file is "Not copied", and none is counted.
printf '[Global]\nDestination=%s\nDestMode=1\nLogName=%%taskname%%.log\nDirCount=1\n[Dir000]\nEnabled=1\nSource=%s\n' \
    "$HOME/Notes/Ideas.txt/backup" "$HOME/Notes" >"$jobs/Unusable check.buj"
"$stand_in" "$jobs/Unusable check.buj" </dev/null 2>/dev/null && fail "the stand-in reported success for no copies"
[ "$(grep -c '^  \*\*\* Not copied: ' "$settings/Unusable check.log")" -eq 3 ] ||
    fail "the stand-in's log does not name the three files it could not copy"
grep -q "^==> 0 files backed up to " "$settings/Unusable check.log" || fail "the stand-in counts files it did not copy"
run "stand-in edit" "$stand_in" "$jobs/Sample notes.buj" /edit
grep -q "^  The main program would now open the task for editing: nothing was copied$" "$settings/Sample notes.log" ||
    fail "the stand-in does not say that it would edit the task"
[ ! -e "$HOME/Backup/Notes" ] || fail "the stand-in copied for /edit"
rm "$settings/Sample notes.log"

# QvStarter runs the sample group: the main program on the notes' backup task.
run QvStarter "$build/qvstarter/QvStarter" "Sample group" /force
contains "$runs/Sample notes.buj.txt" "$jobs/Sample notes.buj"
contains "$runs/Sample notes.buj.txt" "Source=$HOME/Notes"
grep -q "^Quorvane - .* - Sample notes.buj$" "$settings/Sample notes.log" || fail "no log of QvStarter's backup task"
pancakes=$(find "$HOME/Backup/Notes" -path "*/Notes/Recipes/Pancakes.txt" | head -n 1)
[ -n "$pancakes" ] && cmp -s "$HOME/Notes/Recipes/Pancakes.txt" "$pancakes" ||
    fail "QvStarter's backup task did not copy the notes"

# QvPortable copies the camera folder of the sample phone, and nothing else of it.
run QvPortable "$build/qvportable/QvPortable" "$jobs/Sample phone photos.pvj" /force /close
phone="$work/demo/devices/Sample Phone"
camera="Internal storage/DCIM/Camera"
for photo in IMG_0001 IMG_0002 IMG_0003 IMG_0004; do
    cmp -s "$phone/$camera/$photo.png" "$HOME/Backup/Phone/$camera/$photo.png" ||
        fail "QvPortable did not copy $photo.png"
done
[ ! -e "$HOME/Backup/Phone/Internal storage/Pictures" ] || fail "QvPortable copied a folder the task does not name"
grep -q "4 files copied" "$settings/pv-Sample phone photos.log" || fail "QvPortable's log does not count 4 copies"

# QvWatchdog watches the notes and copies a changed one. It watches from some moment after its start, so the note
# is written again each second until its copy appears (five seconds after the change at the latest, when the
# run after the change is due); the bound only stops a watchdog that never copies.
note="$HOME/Notes/Shopping list.txt"
copy="$HOME/Backup/Notes$note"
"$build/qvwatchdog/QvWatchdog" /hide </dev/null 2>"$work/QvWatchdog.err" &
watchdog=$!
for ((second = 0; second < 120; ++second)); do
    printf 'Milk\nBread\nApples\nCoffee\n' >"$note"
    ! cmp -s "$note" "$copy" || break
    kill -0 "$watchdog" 2>/dev/null || break
    sleep 1
done
cmp -s "$note" "$copy" || fail "QvWatchdog did not copy the changed note: $(cat "$work/QvWatchdog.err")"
# SIGTERM ends it as quitting from its menu does, with its settings saved.
kill -TERM "$watchdog" 2>/dev/null || true
status=0
wait "$watchdog" || status=$?
watchdog=
[ "$status" -eq 0 ] || fail "QvWatchdog ended with status $status: $(cat "$work/QvWatchdog.err")"
grep -qF "$note" "$settings"/QvWatchdog\ *.log 2>/dev/null || fail "QvWatchdog's day log does not name the copy"

# Nothing lands in the folder the programs were started from: beside the demo home are only their messages.
shopt -s nullglob dotglob
for entry in "$work"/*; do
    case "${entry##*/}" in
    demo | Qv*.err | stand-in*.err) ;;
    *) fail "\"$entry\" lies outside the demo home" ;;
    esac
done

[ "$failures" -eq 0 ] || exit 1
echo "The demo home did its job in each program."
