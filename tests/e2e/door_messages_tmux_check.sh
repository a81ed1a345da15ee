#!/bin/sh
# What the sysop must read stays on the terminal: the door in tmux at 80x25 on the sample
# BBS, started with four parameters (the usage text and the error-log line), then with no
# wiring for its COM port ("No hardware for port 2"). After each end the lines are still
# on the terminal, below the shell's command, and the shell's prompt comes back. Then the
# usage, the rehearsals' reports and the door's messages in the 80-column pane: the terminal
# folds none of their lines.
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

# The reports and the usage in the 80-column pane: the terminal folds none of their lines
# (a fold would cut a word in two), so the pane's rows are the lines the programs wrote.
check_unfolded() {  # a name, the command (from a file, so that the shell's line is short)
    printf '%s\n' "$2" >"$work/$1.sh"
    tmux_ clear-history -t check
    tmux_ send-keys -t check "clear; sh $work/$1.sh; echo end-$1=\$?" Enter
    wait_for "end-$1=" 20
    # (-J keeps a row's trailing blanks: they are no fold)
    tmux_ capture-pane -p -S - -t check | sed 's/ *$//' >"$work/rows"
    tmux_ capture-pane -p -J -S - -t check | sed 's/ *$//' >"$work/lines"
    cmp -s "$work/rows" "$work/lines" ||
        fail "$1: the terminal folded a line: $(diff "$work/rows" "$work/lines" | grep '^>' | head -n 1)"
}
long=$work/a-bulletin-board-system-with-a-long-directory-name
mkdir -p "$long"
"$mkbbs" --sample --drive "C:$long" >/dev/null
in_door="cd $long/DOOR; QUORIX_DRIVE_C=$long QUORIX_COM2=rfc2217:127.0.0.1:1"
check_unfolded help "$quorix10 --help"
check_unfolded check "$in_door $quorix10 --check"
check_unfolded dry-run "$in_door $quorix10 --dry-run 212 555 0000 123"
check_unfolded test-line "$in_door $quorix10 --test-line 2"
check_unfolded mistake "$quorix10 --dry-run 1-800-555-0199-ext-12345"
check_unfolded door "$in_door QUORIX_CONSOLE=headless $quorix10 2400 45 abc 0 2"
echo "PASS: the usage text and the missing port stay readable after the door; the reports fit"
