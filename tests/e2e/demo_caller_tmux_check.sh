#!/bin/bash
# The demo with you as the caller, as a newcomer runs it: tools/demo.sh --caller in tmux at
# 80x25 with the programs of this build, the answers typed at the caller's terminal. The
# opening screen is drawn from the top row (its clear screen homes the cursor), no line of
# modemsim's own (its port) lands on the caller's screen, and the line the door sends right
# after the ZMODEM download shows whole.
# Usage: demo_caller_tmux_check.sh BUILD_DIR SOURCE_DIR.  Exit 77 (skipped) without tmux
# or rz.
set -eu

build=$1
source=$2
. "$(dirname "$0")/tmux_check_lib.sh"
skip_without rz "lrzsz (rz)"
export LC_ALL=C.UTF-8

printf 'set -g history-limit 5000\n' >"$work/tmux.conf"
tmux_ -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s check \
    "env PS1='READY\$ ' bash --norc"
wait_for 'READY$'
tmux_ send-keys -t check "QUORIX_DEMO_BUILD=$build bash $source/tools/demo.sh --caller; echo DEMO-END=\$?" Enter
wait_for 'Press Enter to start.'
tmux_ send-keys -t check Enter

# The opening screen, from the top row.
wait_for 'Calling From 555-123-4567 ? (Y/N)'
sleep 0.3
screen=$(tmux_ capture-pane -p -t check | sed 's/ *$//')
[ "$(echo "$screen" | sed -n 1p)" = '   Welcome to The Friendly Fox BBS, John!' ] ||
    fail "the opening screen does not start at the top row"
[ "$(echo "$screen" | sed -n 3p)" = '   Before you get full access, Fred Fox wants to be sure of your phone number.' ] ||
    fail "the opening screen's third row is not its third line"

tmux_ send-keys -t check Y
wait_for 'Continue ? (Y/N)'
tmux_ send-keys -t check Y
wait_for 'Press any Key to Continue' 60  # the hang-up, the dial and the modem's answers
tmux_ send-keys -t check ' '
wait_for 'Enter Your Password :'
tmux_ send-keys -t check SECRET Enter
wait_for 'rules now?'
tmux_ send-keys -t check Y
wait_for 'Choices:'
tmux_ send-keys -t check Z
wait_for 'DEMO-END=' 60

# The whole scrollback, wrapped rows joined.
tmux_ capture-pane -p -J -S - -E - -t check | sed 's/ *$//' >"$work/terminal"
grep -qx 'DEMO-END=0' "$work/terminal" || fail "the demo did not end with 0: $(cat "$work/terminal")"
grep -q 'PORT' "$work/terminal" && fail "modemsim's port showed on the caller's screen: $(grep PORT "$work/terminal")"
grep -A1 -xF -- '--- modemsim: the download is done ---' "$work/terminal" | tail -n 1 |
    grep -qx 'BBS Rules Successfully Transfered\.\.\.' ||
    fail "the line after the download is not whole: $(grep -A2 -F 'download is done' "$work/terminal")"
grep -qx 'Returning you to The Friendly Fox BBS' "$work/terminal" ||
    fail "the door's closing line did not show"
grep -qF 'The rules the caller'"'"'s rz received by ZMODEM (144 bytes):' "$work/terminal" ||
    fail "the caller's rz did not receive the rules"
echo "PASS: the demo's caller at the terminal"
