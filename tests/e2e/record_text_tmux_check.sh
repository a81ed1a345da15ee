#!/bin/sh
# Control bytes from the host's records never reach the sysop's terminal raw: in tmux at
# 80x25, on the sample BBS with the caller's name holding an OSC title sequence and the
# BBS's name an OSC and a DCS. A whole call through the modem simulator whose USER.LST goes
# away while the door dials (ExitReason 9): its Quorix.Err line, which names the caller, is
# printed below the door's last screen; then quorix10 --dry-run (the caller's name) and
# quorix10 --check (the BBS's name). After each the pane's title is still the check's own
# and the names show as \x escapes. A printf of the same sequence first shows that the
# title would change.
# Usage: record_text_tmux_check.sh QUORIX10 MKBBS MODEMSIM.  Exit 77 (skipped) without tmux.
set -eu

abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
quorix10=$(abs "$1")
mkbbs=$(abs "$2")
modemsim=$(abs "$3")
. "$(dirname "$0")/tmux_check_lib.sh"

cat >"$work/bbs.desc" <<'DESC'
[user 123]
real_name = JOHN ^[]0;PWNED-NAME^GSMITH
[status]
bbs_name = FOX ^[]0;PWNED-BBS^G^[P1$r^[\ BBS
DESC
mkdir -p "$work/c"
"$mkbbs" --sample "$work/bbs.desc" --drive "C:$work/c" >/dev/null

tmux_ new-session -d -x 80 -y 25 -s check "env PS1='READY\$ ' sh"
wait_for 'READY$'
title() { tmux_ display -p -t check '#{pane_title}'; }
keep_title() {  # what ran
    [ "$(title)" = QUORIX-CHECK ] || fail "$1 changed the terminal's title to \"$(title)\""
}

# The check can see a title change.
tmux_ send-keys -t check "clear; printf '\\033]0;PWNED-PRINTF\\007'; echo end-printf" Enter
wait_for 'end-printf'
[ "$(title)" = PWNED-PRINTF ] || fail "an OSC sequence does not set the pane's title here"
tmux_ select-pane -t check -T QUORIX-CHECK
keep_title "select-pane"

# The call: the caller is called back, and USER.LST is gone by the time of the password.
cat >"$work/caller.sim" <<'SCRIPT'
timeout 90
dial "123-4567" "CONNECT 2400"
expect "Calling From 555-123-4567 ? (Y/N) " send "Y"
expect "Continue ? (Y/N) " send "Y"
expect "Press any Key to Continue" send " "
expect "Enter Your Password : " send "SECRET\r"
SCRIPT
"$modemsim" --port 0 --port-file "$work/port" --log "$work/modem.log" \
    --script "$work/caller.sim" >/dev/null 2>&1 &
sim=$!
i=0
while [ ! -s "$work/port" ]; do
    i=$((i + 1))
    [ "$i" -le 100 ] || fail "modemsim did not start"
    sleep 0.05
done
(i=0
 while ! grep -q 'dial 1234567' "$work/modem.log" 2>/dev/null && [ "$i" -lt 600 ]; do
     i=$((i + 1))
     sleep 0.05
 done
 rm -f "$work/c/BBS/DATA/USER.LST") &
remover=$!
tmux_ send-keys -t check "clear; cd $work/c/DOOR; QUORIX_CONSOLE=tty QUORIX_DRIVE_C=$work/c QUORIX_COM2=rfc2217:127.0.0.1:$(cat "$work/port") $quorix10 2400 45 123 0 2; echo end-door=\$?" Enter
wait_for 'end-door=' 60
wait "$remover" || true
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
tmux_ capture-pane -p -t check | grep -q 'end-door=9' || fail "the door did not end with 9"
keep_title "the door's Quorix.Err line"
pane_unwrapped |
    grep -qF 'Quorix.Err: Error Accessing the USER.LST to update JOHN \x1B]0;PWNED-NAME\x07SMITH' ||
    fail "the error line is not below the door's last screen, escaped"

# The rehearsals, on the tree again with its USER.LST.
"$mkbbs" --sample "$work/bbs.desc" --drive "C:$work/c" >/dev/null
tmux_ send-keys -t check "clear; QUORIX_DRIVE_C=$work/c $quorix10 --dry-run 555-123-4567 123; echo end-dry-run=\$?" Enter
wait_for 'end-dry-run=0'
keep_title "quorix10 --dry-run"
wait_for 'for JOHN \x1B]0;PWNED-NAME\x07SMITH #123'

# The report is longer than the pane: its lines are read back from the pane's history.
tmux_ clear-history -t check
tmux_ send-keys -t check "clear; QUORIX_DRIVE_C=$work/c $quorix10 --check; echo end-check=\$?" Enter
wait_for 'end-check='
keep_title "quorix10 --check"
pane_unwrapped -S - |
    grep -qF 'the BBS is "FOX \x1B]0;PWNED-BBS\x07\x1BP1$r\x1B\ BBS"' ||
    fail "quorix10 --check does not show the BBS's name escaped"
echo "PASS: the records' control bytes reach the terminal as escapes, its title unchanged"
