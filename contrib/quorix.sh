#!/bin/sh
# quorix.sh RATE MINUTES USER ANSI: the door command of the BBS. It starts quorix10 for one
# caller, in the door's directory with the door's machine settings, on COM1, and tells the
# BBS how the door ended: 12 when the caller is gone, 0 otherwise (any other end is logged
# to syslog as "quorix: door ended with N").
#
# Copy it to where the BBS (or its emulator) starts programs, for example
# /usr/local/bin/quorix.sh, and set the lines below for your BBS. quorix10 --check, run in
# the door's directory with the same settings, checks them before going live, and
# quorix10 --test-line 1 the port and the modem (with no caller on line).
set -u

door_dir=/srv/bbs/c/DOOR            # the door's directory, the one with QRIX100.DAT
export QUORIX_DRIVE_C=/srv/bbs/c    # the host directory that is the BBS's drive C:
export QUORIX_COM1=tty:/dev/ttyS0   # the modem; rfc2217:127.0.0.1:3001 behind ser2net
export QUORIX_LOCK_DIR=/var/lock    # where the UUCP lock files of the port are
export QUORIX_CONSOLE=headless      # no one watches the door's screen
# Headless, standard error (the BBS's log) gets the door's messages alone; for its last
# screen there too:
# export QUORIX_FINAL_SCREEN=stderr
# A DOS BBS in an emulator reads the exit code from this file, which its QUORIX.BAT calls:
# export QUORIX_RESULT=/srv/bbs/c/DOOR/QRESULT.BAT
# A call record of each run, for when a callback misbehaves (a directory of the sysop's own;
# the records hold callers' names and numbers):
# export QUORIX_RECORD=/var/log/quorix/calls

if [ $# -ne 4 ]; then
    echo "usage: ${0##*/} RATE MINUTES USER ANSI" >&2
    exit 1
fi
cd "$door_dir" || exit 1
quorix10 "$1" "$2" "$3" "$4" 1
code=$?
case $code in
    0) ;;                    # validated, or handed back
    12) exit 12 ;;           # the caller is gone: the BBS ends the call
    *) logger -t quorix "door ended with $code" ;;
esac
exit 0
