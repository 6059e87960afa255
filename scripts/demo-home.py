#!/usr/bin/env python3
"""Prepares a demo home in which the four programs do their work on samples of their own.

Usage: demo-home.py BUILD_DIR DEMO_DIR

DEMO_DIR is emptied and filled with:
  home/                    the home folder, with the XDG folders .config, .local/share and .cache below it
  runtime/                 the runtime folder (mode 0700)
  registry/machine.ini     the registry, naming the stand-in main program
  main-program/Quorvane    the stand-in main program (BUILD_DIR/tests/fake_quorvane): each run notes its
                           command line and job in main-program/runs/<job file>.txt, makes the copies its job
                           asks for where the main program puts them (a restore job's too), writes what it
                           copied into the job's log where the main program writes it (<job>.log in the settings
                           folder) and ends as the main program does
  devices/Sample Phone/    a folder-backed phone with photos in "Internal storage\\DCIM"
  home/.thunderbird/       a Thunderbird profile "Sample mail"
  home/Notes/              a folder of notes, the source of the backup task "Sample notes"
  home/Documents/Quorvane/ the backup task "Sample notes.buj" and the phone task "Sample phone photos.pvj"
  home/.config/Quorvane6/  settings: QvMail's backup folder, QvStarter's group "Sample group" and QvWatchdog
                           watching home/Notes
  home/Backup/             where the programs put their copies
  environment              the variables that point the programs at all this, as shell assignments
"""

import os
import shlex
import shutil
import struct
import sys
import zlib

PROFILE_NAME = "Sample mail"
DEVICE_NAME = "Sample Phone"
GROUP_NAME = "Sample group"
NOTES_TASK = "Sample notes.buj"
PHONE_TASK = "Sample phone photos.pvj"


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
    os.chmod(path, mode)


def ini(sections):
    """The text of an ini file from a list of (section, [(key, value), ...])."""
    lines = []
    for name, keys in sections:
        lines.append(f"[{name}]")
        lines += [f"{key}={value}" for key, value in keys]
        lines.append("")
    return "\n".join(lines)


def main_program_file(text):
    """A task file as the main program writes it: UTF-16LE with a byte order mark and CR LF line ends."""
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


def png(width, height, pixel):
    """A PNG image whose pixel (x, y) has the colour pixel(x, y), an (r, g, b) tuple."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def photo(seed):
    """A small picture: a sky, a sun and hills, in colours that differ from photo to photo."""
    width, height = 160, 120
    sun_x, sun_y = 30 + seed * 30, 35

    def pixel(x, y):
        hill = 80 + int(12 * ((x * (seed + 2)) % 37) / 37) + (x // 40) * 3
        if (x - sun_x) ** 2 + (y - sun_y) ** 2 < 225:
            return (250, 210, 60)
        if y > hill:
            return (40 + 20 * seed, 130 - 10 * seed, 50)
        return (110 + 25 * seed, 170, 235 - 20 * seed)

    return png(width, height, pixel)


def thunderbird_profile(home):
    tb = os.path.join(home, ".thunderbird")
    write(os.path.join(tb, "profiles.ini"),
          ini([("General", [("StartWithLastProfile", "1"), ("Version", "2")]),
               ("Profile0", [("Name", PROFILE_NAME), ("IsRelative", "1"), ("Path", "demo.sample"), ("Default", "1")])]))
    profile = os.path.join(tb, "demo.sample")
    write(os.path.join(profile, "prefs.js"), 'user_pref("mail.shell.checkDefaultClient", false);\n')
    inbox = ""
    for number, (sender, subject, body) in enumerate([
            ("anna@example.org", "Photos of the weekend", "The photos are on my phone; I will copy them tonight."),
            ("ben@example.org", "Shopping list", "Milk, bread, apples. See my notes folder for the rest."),
    ]):
        inbox += (f"From - Mon Jun  3 1{number}:00:00 2024\n"
                  f"From: {sender}\nTo: me@example.org\nSubject: {subject}\n"
                  f"Date: Mon, 3 Jun 2024 1{number}:00:00 +0000\nMessage-ID: <demo{number}@example.org>\n\n"
                  f"{body}\n\n")
    write(os.path.join(profile, "Mail", "Local Folders", "Inbox"), inbox)
    for folder in ("Sent", "Drafts", "Trash"):
        write(os.path.join(profile, "Mail", "Local Folders", folder), "")
    return profile


def notes_task(home, notes):
    """The backup task of the notes folder, which QvStarter runs and QvWatchdog watches."""
    return main_program_file(ini([
        ("Unicode", [("Encoding", "UTF-16LE"), ("Program", "Quorvane"), ("Version", "6.4.0.0")]),
        ("Global", [("FtpBackup", "0"), ("Destination", os.path.join(home, "Backup", "Notes")),
                    ("Note", "Sample notes"), ("Compress", "0"), ("Encrypt", "0"), ("LogFile", "1"),
                    ("LogName", "%taskname%.log"), ("DestMode", "1"), ("SyncMode", "0"), ("DirCount", "1")]),
        ("Dir000", [("Enabled", "1"), ("Source", notes), ("FilterMode", "0"), ("BackupMode", "1"),
                    ("Exclude", "tmp"), ("IncludeDirs", "0"), ("SubCount", "0")]),
    ]))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: demo-home.py BUILD_DIR DEMO_DIR")
    build = os.path.abspath(sys.argv[1])
    demo = os.path.abspath(sys.argv[2])
    fake = os.path.join(build, "tests", "fake_quorvane")
    if not os.access(fake, os.X_OK):
        sys.exit(f"demo-home.py: {fake} is missing: build the target fake_quorvane first")

    shutil.rmtree(demo, ignore_errors=True)
    home = os.path.join(demo, "home")
    config = os.path.join(home, ".config")
    settings = os.path.join(config, "Quorvane6")
    jobs = os.path.join(home, "Documents", "Quorvane")
    runtime = os.path.join(demo, "runtime")
    for folder in (os.path.join(home, ".local", "share"), os.path.join(home, ".cache"), settings, jobs):
        os.makedirs(folder)
    os.makedirs(runtime, mode=0o700)
    os.chmod(runtime, 0o700)

    # The stand-in main program, named in the registry as the real one is.
    main_program = os.path.join(demo, "main-program", "Quorvane")
    runs = os.path.join(demo, "main-program", "runs")
    os.makedirs(runs)
    write(main_program,
          "#!/bin/sh\n"
          "# Stands in for the main backup program: notes the command line and the job it was given, makes the\n"
          "# copies the job asks for, writes them into the job's log and ends with their outcome.\n"
          f"QV_FAKE_RECORD={shlex.quote(os.path.join(runs, '%t.txt'))} QV_FAKE_COPY=1 QV_FAKE_LOG=1 "
          f"exec {shlex.quote(fake)} \"$@\"\n",
          0o755)
    write(os.path.join(demo, "registry", "machine.ini"), ini([("Software\\Quorvane6", [("Program", main_program)])]))

    # QvMail: a profile, chosen already, and a backup folder.
    thunderbird_profile(home)
    write(os.path.join(settings, "QvMail.ini"),
          ini([("Config", [("MailProfile", PROFILE_NAME), ("BackupDirectory", os.path.join(home, "Backup", "Mail"))])]))

    # A folder of notes and its backup task, run by QvStarter's group and watched by QvWatchdog.
    notes = os.path.join(home, "Notes")
    write(os.path.join(notes, "Shopping list.txt"), "Milk\nBread\nApples\n")
    write(os.path.join(notes, "Ideas.txt"), "Paint the fence blue.\n")
    write(os.path.join(notes, "Recipes", "Pancakes.txt"), "2 eggs, 250 ml milk, 125 g flour.\n")
    notes_task_file = os.path.join(jobs, NOTES_TASK)
    write(notes_task_file, notes_task(home, notes))
    write(os.path.join(settings, "QvStarter.ini"),
          ini([("Config", [("TaskCount", "1"), ("LastTask", GROUP_NAME)]),
               ("Task00", [("Description", GROUP_NAME), ("PasswordPrompt", "0"), ("Count", "1"),
                           ("TaskFile00", notes_task_file)])]))
    # Backups every five seconds, so that a change is copied while one looks.
    write(os.path.join(settings, "QvWatchdog.ini"),
          ini([("Config", [("Count", "1"), ("Interval", "5"), ("WriteLog", "1")]),
               ("Monitor00", [("BackupTask", notes_task_file), ("Directory", notes), ("Enabled", "1"),
                              ("Count", "0")])]))

    # QvPortable: a phone and a task that copies its camera folder.
    phone = os.path.join(demo, "devices", DEVICE_NAME)
    write(os.path.join(phone, "device.ini"),
          ini([("Device", [("Name", DEVICE_NAME), ("Manufacturer", "Demo"), ("Model", "Phone 1"),
                           ("Description", "A folder that stands in for a phone"), ("SerialNumber", "DEMO0001"),
                           ("Firmware", "1.0"), ("Protocol", "MTP"), ("DeviceType", "3"), ("PowerLevel", "80")])]))
    for seed in range(4):
        write(os.path.join(phone, "Internal storage", "DCIM", "Camera", f"IMG_000{seed + 1}.png"), photo(seed))
    write(os.path.join(phone, "Internal storage", "Pictures", "Screenshots", "Screenshot_0001.png"), photo(4))
    write(os.path.join(phone, "SD card", "DCIM", "Camera", "IMG_0101.png"), photo(5))
    write(os.path.join(jobs, PHONE_TASK),
          ini([("Config", [("DeviceName", DEVICE_NAME), ("Destination", os.path.join(home, "Backup", "Phone")),
                           ("DirCount", "1")]),
               ("Directories", [("Dir00", "Internal storage\\DCIM")])]))

    variables = [
        ("HOME", home),
        ("XDG_CONFIG_HOME", config),
        ("XDG_DATA_HOME", os.path.join(home, ".local", "share")),
        ("XDG_CACHE_HOME", os.path.join(home, ".cache")),
        ("XDG_RUNTIME_DIR", runtime),
        ("QV_REGISTRY_DIR", os.path.join(demo, "registry")),
        ("QV_TEST_DEVICES", phone),
        # Scheduled tasks are kept in the demo home, and never handed to the user's own service manager.
        ("QV_TASK_BACKEND", "null"),
    ]
    write(os.path.join(demo, "environment"),
          "".join(f"export {name}={shlex.quote(value)}\n" for name, value in variables))


if __name__ == "__main__":
    main()
