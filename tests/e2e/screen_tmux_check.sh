#!/bin/sh
# The screen on a real terminal: runs screen_demo from a shell inside tmux and checks that
# the window's text and colours, the status row and the cursor show, that typed keys reach
# the program as BIOS codes, and that the terminal is as the shell had it afterwards:
# after a normal end, after SIGTERM (the exit road) and after SIGABRT (a crash).
# Usage: screen_tmux_check.sh PATH/TO/screen_demo.  Exit 77 (skipped) without tmux.
set -eu

demo=$1
. "$(dirname "$0")/tmux_check_lib.sh"
# The window's box is drawn in Unicode: the terminal's locale is a UTF-8 one.
export LC_ALL=C.UTF-8

# Starts the demo from the pane's shell (its pid in $work/pid), with the terminal's
# modes noted before and after, and its exit code shown as "end-NAME=CODE".
start_demo() {
    rm -f "$work/before" "$work/after" "$work/dump"
    tmux_ send-keys -t check "clear; stty -g >$work/before; QUORIX_CONSOLE=tty QUORIX_SCREEN_DUMP=$work/dump sh -c 'echo \$\$ >$work/pid; exec $demo'; echo end-$1=\$?; stty -g >$work/after" Enter
    wait_for 'Press two keys:'
    sleep 0.3  # the frame after the prompt
}

# After the demo has ended with the code: restored as any program (the shell's prompt, the
# main screen, the modes), and none of its colours are left.
check_restored() {
    check_program_restored "$1" "$2"
    tmux_ capture-pane -p -e -t check | grep -qF "$(printf '\033')[44m" &&
        fail "$1: the program's colours are still up"
    return 0
}

printf 'set -g default-terminal tmux-256color\n' >"$work/tmux.conf"
tmux_ -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s check "env PS1='READY\$ ' sh"
wait_for 'READY$'

# A normal run: what the screen shows, then two keys and the end.
start_demo keys
screen=$(tmux_ capture-pane -p -e -t check)
esc=$(printf '\033')
# The window: columns 11 to 50 of rows 6 to 12, yellow (bright, 93) on blue (44).
echo "$screen" | sed -n 6p | grep -qF "${esc}[93m${esc}[44m╔══╗ Window text in yellow on blue" ||
    fail "window text not in yellow on blue at row 6"
echo "$screen" | sed -n 6p | grep -q '^          [^ ]' || fail "window does not start at column 11"
echo "$screen" | sed -n 12p | grep -qF "${esc}[44m                                        " ||
    fail "window's last row is not blue"
echo "$screen" | sed -n 13p | grep -qF "${esc}[44m" && fail "blue below the window"
# The status row, straight from video memory: bright white (97) on red (41).
echo "$screen" | sed -n 25p | grep -qF "${esc}[97m${esc}[41mStatus row: bright white on red" ||
    fail "status row not in bright white on red"
# The cursor after the prompt: column 27, row 7 (tmux counts from 0).
cursor=$(tmux_ display -p -t check '#{cursor_x},#{cursor_y}')
[ "$cursor" = "26,6" ] || fail "cursor at $cursor, expected 26,6"
tmux_ send-keys -t check Up x
check_restored keys 0
# A normal end leaves the final screen's text in the terminal, above the shell's prompt.
tmux_ capture-pane -p -t check | grep -B30 -F 'end-keys=0' | grep -qF 'Window text in yellow on blue' ||
    fail "keys: the final screen's text did not stay in the terminal"
grep -qF 'Keys 4800 2D78' "$work/dump" || fail "keys Up and x did not arrive as 4800h and 2D78h"

# Ended by a signal while it waits for a key: the exit road, exit code 255.
start_demo term
kill -TERM "$(cat "$work/pid")"
check_restored term 255

# A crash: the terminal is put back before the process dies of SIGABRT (128 + 6).
start_demo abort
kill -ABRT "$(cat "$work/pid")"
check_restored abort 134

echo "screen tmux check passed"
