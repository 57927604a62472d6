#!/usr/bin/env python3
"""The Linux pelvaro-cli and its one lock per machine: wherever the lock cannot be had, the
program ends before it touches a converter, with exit code 5 and a German message on standard
error that names the lock file and the cause, and prints nothing else. Each case uses a lock file
of its own (PELVARO_LOCK_FILE), never the machine's.

Usage: linux_cli_lock_e2e.py PELVARO_CLI WORK
"""
import errno
import fcntl
import os
import shutil
import subprocess
import sys

EXIT_OTHER_RUNNING = 5
NOBODY = 65534


def fail(message):
    raise SystemExit(f"linux cli lock e2e: {message}")


def as_user(uid):
    def drop():
        os.setgid(uid)
        os.setuid(uid)
    return drop


def run(cli, work, lock, user=None):
    environment = dict(os.environ, PELVARO_LOCK_FILE=lock, HOME=work,
                       XDG_STATE_HOME=os.path.join(work, "state"))
    return subprocess.run([cli, "liste"], env=environment, capture_output=True, timeout=120,
                          preexec_fn=as_user(user) if user is not None else None)


def link_to_missing(lock, folder):
    os.symlink(os.path.join(folder, "target"), lock)


def link_to_file(lock, folder):
    with open(os.path.join(folder, "target"), "w") as file:
        file.write("x")
    os.symlink(os.path.join(folder, "target"), lock)


def fifo(lock, _):
    os.mkfifo(lock)


def unreadable_file_of_another_user(lock, _):
    descriptor = os.open(lock, os.O_CREAT | os.O_EXCL | os.O_RDONLY, 0o600)
    os.fchown(descriptor, 1, 1)
    os.close(descriptor)


def folder_of_root_alone(_, folder):
    os.chmod(folder, 0o755)


# name, lock file in the case's folder, how it is made, the user who runs pelvaro-cli (None: the
# test's own), the words the message must hold besides the file's name.
CASES = [
    ("a link at the lock's name", "pelvaro.lock", link_to_missing, None,
     [os.strerror(errno.ELOOP), "symbolische Verknüpfung"]),
    ("a link to an existing file", "pelvaro.lock", link_to_file, None,
     [os.strerror(errno.ELOOP)]),
    ("a missing folder", "missing/pelvaro.lock", None, None,
     [os.strerror(errno.ENOENT), "Ordner fehlt"]),
    ("a FIFO at the lock's name", "pelvaro.lock", fifo, None, ["keine gewöhnliche Datei"]),
]
if os.geteuid() == 0:
    CASES += [("a file another user made for itself", "pelvaro.lock",
               unreadable_file_of_another_user, NOBODY,
               [os.strerror(errno.EACCES), "nicht jeder sie lesen darf"]),
              ("a folder only root may write in", "pelvaro.lock", folder_of_root_alone, NOBODY,
               [os.strerror(errno.EACCES), "keine Datei anlegen"])]


def check_refused(name, result, lock, words):
    message = result.stderr.decode("utf-8", errors="replace")
    if result.returncode != EXIT_OTHER_RUNNING:
        fail(f"{name}: exit code {result.returncode}, stderr {message!r}")
    if result.stdout:
        fail(f"{name}: the program went on: {result.stdout!r}")
    for word in [f"Die Sperrdatei {lock} ", "nichts geladen oder geöffnet"] + words:
        if word not in message:
            fail(f"{name}: the message lacks {word!r}: {message!r}")


def main(cli, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chmod(work, 0o1777)
    for number, (name, lock_name, make, user, words) in enumerate(CASES):
        folder = os.path.join(work, str(number))
        os.makedirs(folder)
        os.chmod(folder, 0o1777)
        lock = os.path.join(folder, lock_name)
        if make:
            make(lock, folder)
        check_refused(name, run(cli, work, lock, user), lock, words)
        if make is link_to_missing and os.path.lexists(os.path.join(folder, "target")):
            fail(f"{name}: a file was made behind the link")

    # Held by another process, here this test: refused as another Pelvaro at work, also by
    # another user.
    lock = os.path.join(work, "held.lock")
    with open(lock, "w") as held:
        os.fchmod(held.fileno(), 0o644)
        fcntl.flock(held.fileno(), fcntl.LOCK_EX)
        for user in [None] + ([NOBODY] if os.geteuid() == 0 else []):
            result = run(cli, work, lock, user)
            if result.returncode != EXIT_OTHER_RUNNING or result.stdout:
                fail(f"held lock, user {user}: exit code {result.returncode}, "
                     f"stdout {result.stdout!r}")
            if "arbeitet gerade mit den Wandlern" not in result.stderr.decode("utf-8", "replace"):
                fail(f"held lock, user {user}: stderr {result.stderr!r}")
    print(f"linux cli lock e2e: {len(CASES)} places refused with their cause, a held lock refused")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
