#!/bin/sh
# What the sysop must read stays on the terminal: the door in tmux at 80x25 on the sample
# BBS, started with four parameters (the usage text and the error-log line), then with no
# wiring for its COM port ("No hardware for port 2"). After each end the lines are still
# on the terminal, below the shell's command, and the shell's prompt comes back.
# Usage: door_messages_tmux_check.sh QUORIX10 MKBBS.  Exit 77 (skipped) without tmux.
set -eu

abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
quorix10=$(abs "$1")
mkbbs=$(abs "$2")
. "$(dirname "$0")/tmux_check_lib.sh"

mkdir -p "$work/c"
"$mkbbs" --sample --drive "C:$work/c" >/dev/null

tmux_ new-session -d -x 80 -y 25 -s check "env PS1='READY\$ ' sh"
wait_for 'READY$'

# Runs the door with the arguments from the pane's shell and waits for its end: "end=N".
run_door() {
    tmux_ send-keys -t check "clear; cd $work/c/DOOR; QUORIX_CONSOLE=tty QUORIX_DRIVE_C=$work/c $quorix10 $*; echo end=\$?" Enter
}
# The lines are on the terminal after the end (in the pane or scrolled into its history: the
# final screen and the messages below it are longer than the pane), the terminal is off the
# door's screen.
check_left() {
    for text in "$@"; do
        pane_unwrapped -S -60 | grep -qF -- "$text" ||
            fail "\"$text\" is gone after the end"
    done
    [ "$(tmux_ display -p -t check '#{alternate_on}')" = 0 ] || fail "the door's screen is still up"
}

run_door 2400 45 123 0
wait_for 'end=1'
check_left 'Usage for Quorix is: QUORIX## %1 %2 %3 %6 %7' \
    '%7=Comport Number (Hard Code This if you have problems [1-4])' \
    'Quorix.Err: Invalid Number of Commandline Parameters. Check your QUORIX.BAT file.'

run_door 2400 45 123 0 2
wait_for 'end=12'
check_left 'No hardware for port 2' 'Quorix.Err: COM2 has no UART: QUORIX_COM2 is not set'
echo "PASS: the usage text and the missing port stay readable after the door"
