#!/bin/bash
# The demo as a newcomer runs it: tools/demo.sh in tmux at 80x25, with the programs of this
# build, and once more headless (its output to a file). Both runs must end with 0 and print
# the summary of what the door changed, every line of it within 80 columns. Then the editor's
# demo, an option changed in qrixcfg, shown before and after.
# Usage: demo_tmux_check.sh BUILD_DIR SOURCE_DIR.  Exit 77 (skipped) without tmux or rz.
set -eu

build=$1
source=$2
. "$(dirname "$0")/tmux_check_lib.sh"
skip_without rz "lrzsz (rz)"
export LC_ALL=C.UTF-8

# The lines the summary must hold, whichever way it ran.
check_summary() {  # the file with the run's text, the run's name
    for line in \
        "The door ended with exit code 0 (a normal end)." \
        "  security level   10 -> 50" \
        "  flags            none -> AB" \
        "  data phone       '' -> '555-123-4567'" \
        "  for user 123: Your phone number 555-123-4567 was validated by Quorix v1.0a1" \
        "  for user 123: Welcome to \"The Friendly Fox BBS\"" \
        "  1.MSG, from: Fred Fox, to: JOHN SMITH" \
        "  subject: Quorix v1.0a1 Validation attempt on 123-4567" \
        "  555-123-4567 ;DATA   JOHN SMITH" \
        "The rules the caller's rz received by ZMODEM (144 bytes):" \
        "s: command: ATDT123-4567" \
        "s: result: CONNECT 2400" \
        "  JOHN SMITH #123 Validated using Validation Key of [~]" \
        "  MYRULES.TXT successfully downloaded..."; do
        grep -qF -- "$line" "$1" || fail "$2: no \"$line\" in the summary: $(cat "$1")"
    done
    while IFS= read -r row; do
        [ "${#row}" -le 80 ] || fail "$2: a line of ${#row} columns: $row"
    done <"$1"
}

# Headless, side by side with the terminal's run.
(code=0
 QUORIX_DEMO_BUILD=$build bash "$source/tools/demo.sh" >"$work/headless" 2>&1 </dev/null || code=$?
 echo "$code" >"$work/headless.code") &
headless=$!

printf 'set -g history-limit 5000\n' >"$work/tmux.conf"
tmux_ -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s check \
    "env PS1='READY\$ ' bash --norc"
wait_for 'READY$'
tmux_ send-keys -t check "QUORIX_DEMO_BUILD=$build bash $source/tools/demo.sh; echo DEMO-END=\$?" Enter
i=0
until tmux_ capture-pane -p -t check | grep -q '^DEMO-END=[0-9]'; do
    i=$((i + 1))
    [ "$i" -le 1200 ] || fail "the demo did not end within 120 s"
    sleep 0.1
done
# The whole scrollback, wrapped rows joined, so a line wider than the pane shows as such.
# The shell's own lines (the prompt and the command typed) are not the demo's.
tmux_ capture-pane -p -J -S - -E - -t check | sed 's/ *$//' | grep -v '^READY\$' >"$work/terminal"
grep -qx 'DEMO-END=0' "$work/terminal" || fail "the demo did not end with 0: $(cat "$work/terminal")"
grep -qF 'Returning you to The Friendly Fox BBS' "$work/terminal" ||
    fail "the door's last screen is not left on the terminal"
check_summary "$work/terminal" terminal

wait "$headless" || true
[ "$(cat "$work/headless.code")" = 0 ] || fail "headless: the demo ended with $(cat "$work/headless.code"): $(cat "$work/headless")"
grep -qF "The sysop's last screen:" "$work/headless" || fail "headless: no last screen"
check_summary "$work/headless" headless

# The editor's demo: the option changed in qrixcfg is shown before and after it.
tmux_ send-keys -t check "clear; QUORIX_DEMO_BUILD=$build bash $source/tools/demo.sh --editor; echo EDITOR-END=\$?" Enter
wait_for 'Make Changes' 20
tmux_ send-keys -t check Z
wait_for 'What Log Level do you want?'
tmux_ send-keys -t check 2
wait_for '[Z] Log Level to Use   : 2'
tmux_ send-keys -t check Escape
wait_for 'EDITOR-END=' 20
tmux_ capture-pane -p -J -S - -E - -t check | sed 's/ *$//' >"$work/editor"
grep -qx 'EDITOR-END=0' "$work/editor" || fail "the editor's demo did not end with 0"
grep -A1 -xF "The options you changed in QRIX100.DAT, before and after:" "$work/editor" |
    grep -qxF "  [Z] Log Level to Use: 1 -> 2" ||
    fail "the editor's demo does not show the option changed: $(cat "$work/editor")"
echo "PASS: the demo on a terminal and headless, and the editor's demo"
