#!/bin/sh
# The editor's file is the door's file: qrixcfg, run by a sysop in tmux in the door's
# directory of a sample BBS whose QRIX100.DAT is gone, makes a new one with the defaults
# and two changes ([K] Hangup 1 "Always", [B] Dial Attempts 3); the door then reads it: a
# caller who is validated already is dropped ("Quorix logged user off ..."), as "Always"
# says.
# Usage: qrixcfg_door_check.sh QRIXCFG QUORIX10 MKBBS.  Exit 77 (skipped) without tmux.
set -eu

abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
qrixcfg=$(abs "$1")
quorix10=$(abs "$2")
mkbbs=$(abs "$3")
. "$(dirname "$0")/tmux_check_lib.sh"

mkdir -p "$work/c"
"$mkbbs" --sample --drive "C:$work/c" >/dev/null
rm "$work/c/DOOR/QRIX100.DAT"

tmux_ new-session -d -x 80 -y 25 -s check "env PS1='READY\$ ' sh"
wait_for 'READY$'
tmux_ send-keys -t check "cd $work/c/DOOR; QUORIX_CONSOLE=tty QUORIX_DRIVE_C=$work/c $qrixcfg; echo end=\$?" Enter
wait_for 'Make Changes - (A-Y), [ESC]=Quit [?]'
tmux_ send-keys -t check k
wait_for 'Hangup Type (1)Always'
tmux_ send-keys -t check 1
wait_for '[K] Hangup on User     : Always'
tmux_ send-keys -t check b
wait_for 'Number of Callback Attempts to Allow?'
tmux_ send-keys -t check 3 Enter
wait_for '[B] Dial Attempts      : 3'
tmux_ send-keys -t check Escape
wait_for 'end=0'

[ "$(stat -c %s "$work/c/DOOR/QRIX100.DAT")" = 390 ] || fail "QRIX100.DAT is not 390 bytes"
[ "$(od -An -tu1 -j 162 -N 1 "$work/c/DOOR/QRIX100.DAT" | tr -d ' ')" = 1 ] || fail "[K] not stored as 01h"
[ "$(od -An -tu1 -j 152 -N 1 "$work/c/DOOR/QRIX100.DAT" | tr -d ' ')" = 3 ] || fail "[B] not stored as 3"

# The door on that file, for user 2 (validated already), headless and without a port.
set +e
(cd "$work/c/DOOR" && QUORIX_CONSOLE=headless QUORIX_DRIVE_C="$work/c" "$quorix10" 2400 45 2 0 2 \
    >"$work/door.out" 2>&1)
code=$?
set -e
[ "$code" = 13 ] || { cat "$work/door.out"; fail "the door ended with $code, not 13"; }
grep -q 'Quorix logged user off of the system as instructed' "$work/c/DOOR/QUORIX10.LOG" ||
    fail "the door did not take [K] Always from the editor's file"
echo "qrixcfg and the door share QRIX100.DAT"
