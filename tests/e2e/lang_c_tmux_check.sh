#!/bin/sh
# The sysop's screen on a terminal whose locale is not UTF-8 (LANG=C): the door in tmux at
# 80x25 on the sample BBS, wired to modemsim, at its dial screen of boxes and shades. The
# boxes and shades show as the terminal's line drawing, the door writes no byte from 80h up
# (no UTF-8) to the terminal from its start to its end, the keys (ESC, F1) reach it, and
# the final screen it leaves on the terminal is plain ASCII.
# Usage: lang_c_tmux_check.sh QUORIX10 MKBBS MODEMSIM.  Exit 77 (skipped) without tmux.
set -eu

abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
quorix10=$(abs "$1")
mkbbs=$(abs "$2")
modemsim=$(abs "$3")
. "$(dirname "$0")/tmux_check_lib.sh"
sim=
trap '[ -n "$sim" ] && { kill "$sim" 2>/dev/null || true; }; cleanup' EXIT

mkdir -p "$work/c"
"$mkbbs" --sample --drive "C:$work/c" >/dev/null
# The caller confirms the number; then the modem answers nothing, so the dial screen stays.
"$modemsim" --port-file "$work/port" --log "$work/modem.log" -e 'timeout 60' \
    -e 'expect "Calling From 555-123-4567 ? (Y/N) " send "Y"' \
    -e 'expect "Continue ? (Y/N) " send "Y"' -e silent >"$work/modemsim.out" 2>&1 &
sim=$!
i=0
until [ -s "$work/port" ]; do
    i=$((i + 1))
    [ "$i" -le 100 ] || fail "modemsim did not start: $(cat "$work/modemsim.out")"
    sleep 0.1
done

printf 'set -g default-terminal tmux-256color\n' >"$work/tmux.conf"
tmux_ -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s check \
    "env -u LC_ALL -u LC_CTYPE LANG=C PS1='READY\$ ' sh"
wait_for 'READY$'
tmux_ send-keys -t check "echo codeset=\$(locale charmap)" Enter
wait_for 'codeset=ANSI_X3.4-1968'
# Every byte the programs write to the terminal from here on.
tmux_ pipe-pane -t check -o "cat >$work/bytes"
tmux_ send-keys -t check "clear; cd $work/c/DOOR; stty -g >$work/before; QUORIX_CONSOLE=tty QUORIX_DRIVE_C=$work/c QUORIX_COM2=rfc2217:127.0.0.1:$(cat "$work/port") $quorix10 2400 45 123 1 2; echo end-door=\$?; stty -g >$work/after" Enter
i=0
until tmux_ capture-pane -p -t check | grep -qF 'Modem Feedback'; do
    i=$((i + 1))
    [ "$i" -le 300 ] || fail "no dial screen within 30 s"
    sleep 0.1
done
sleep 0.5  # the frame after it

# The dial screen: its boxes and shades in the terminal's line drawing, which tmux shows
# by the VT100 letters (l q k corners and lines, x sides, a and h the shades) and marks as
# line drawing (SO) in its escapes; the text between them as it is.
screen=$(tmux_ capture-pane -p -t check)
row() { echo "$screen" | sed -n "${1}p"; }
row 1 | grep -qx 'a\{80\}' || fail "row 1 is not the shade of the line drawing: $(row 1)"
row 2 | grep -qx 'aaalq\{71\}kaaaa' || fail "row 2 is not the box's top in line drawing: $(row 2)"
row 3 | grep -qx 'aaax   Quorix v1.0a1 "Wide BETA" - Callback Phone Checker for KIV v2.6c1   xhaaa' ||
    fail "row 3 is not the title in its box: $(row 3)"
row 12 | grep -qF 'lqu Modem Feedback tqq' || fail "row 12 is not the feedback box's top: $(row 12)"
tmux_ capture-pane -p -e -t check | head -n 1 | grep -q "$(printf '\016')a" ||
    fail "the screen is not drawn in the line-drawing set"

# ESC and F1 at the dial screen: the sysop's abort, exit code 18.
tmux_ send-keys -t check Escape
sleep 0.5
tmux_ send-keys -t check F1
check_program_restored door 18
# The final screen stays on the terminal as plain ASCII.
tmux_ capture-pane -p -t check | grep -qF '#####|[F1]=Recycle Modem    [F2]=More Time    [F7]=Subtract 1 Dial Attempt|#####' ||
    fail "the final screen is not left in ASCII"
tmux_ capture-pane -p -t check | grep -qx '#####+=\{68\}+#####' ||
    fail "the final screen's box is not + = + in ASCII"

# Not one byte from 80h up reached the terminal.
tmux_ pipe-pane -t check
[ -s "$work/bytes" ] || fail "nothing was written to the terminal"
high=$(LC_ALL=C tr -d '\000-\177' <"$work/bytes" | wc -c | tr -d ' ')
[ "$high" = 0 ] || fail "$high bytes from 80h up reached the terminal: $(LC_ALL=C tr -d '\000-\177' <"$work/bytes" | od -An -tx1 | head -3)"
echo "PASS: the sysop's screen in line drawing and ASCII with LANG=C"
