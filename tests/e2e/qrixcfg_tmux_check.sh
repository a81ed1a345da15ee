#!/bin/sh
# The configuration editor on a real terminal: runs qrixcfg from a shell inside tmux in a
# fresh door directory and checks what the sysop sees (every label at its place, the cursor
# on the "?" of the command line), an edit of [D] and [H], ESC saving the new bytes to
# QRIX100.DAT, and the terminal as the shell had it afterwards. Texts pasted into [O] and
# [N] are stored whole, each key the fields refuse rings its own bell, and keys with Ctrl or
# Shift act at the menu as the letters of their scan codes, and below the shell's prompt
# the editor says which file it saved. Then the ends that save nothing: Ctrl-C and SIGTERM
# while the editor waits for a key (each says that nothing was saved), and SIGHUP when the
# terminal goes away; each leaves the file byte for byte as it was and ends with exit code
# 255.
# Usage: qrixcfg_tmux_check.sh PATH/TO/qrixcfg.  Exit 77 (skipped) without tmux.
set -eu

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/tmux_check_lib.sh"
door="$work/door"
mkdir "$door"

# The pane's text with its wrapped lines joined.
pane_has() { tmux_ capture-pane -p -J -t check | grep -qF -- "$1"; }

# The byte at an offset of QRIX100.DAT, in decimal.
byte_at() { od -An -tu1 -j "$1" -N 1 "$door/QRIX100.DAT" | tr -d ' '; }
# The string whose length byte is at an offset of QRIX100.DAT.
string_at() { dd if="$door/QRIX100.DAT" bs=1 skip=$(($1 + 1)) count="$(byte_at "$1")" 2>/dev/null; }

# Bells the pane rang (tmux runs the alert-bell hook once for each it hears).
bells_rung() { if [ -f "$work/bells" ]; then wc -l <"$work/bells" | tr -d ' '; else echo 0; fi; }
wait_for_bells() {
    i=0
    until [ "$(bells_rung)" -ge "$1" ]; do
        i=$((i + 1))
        [ "$i" -le 100 ] || fail "$(bells_rung) bells rung, expected $1"
        sleep 0.1
    done
    sleep 1  # and no more after them
    [ "$(bells_rung)" = "$1" ] || fail "$(bells_rung) bells rung, expected $1"
}

# Starts the editor in the door directory from the pane's shell (its pid in $work/pid),
# with the terminal's modes noted before and after and its exit code shown as
# "end-NAME=CODE".
start_editor() {
    rm -f "$work/before" "$work/after"
    tmux_ send-keys -t check "clear; cd $door; stty -g >$work/before; QUORIX_CONSOLE=tty sh -c 'echo \$\$ >$work/pid; exec $program'; echo end-$1=\$?; stty -g >$work/after" Enter
    wait_for 'Make Changes - (A-Y), [ESC]=Quit [?]'
    sleep 0.3  # the frame after the command line
}

# --help alone: a usage text on standard output, exit code 0, no screen.
help=$("$program" --help) || fail "--help did not exit with 0"
echo "$help" | grep -qF 'Usage: qrixcfg' || fail "--help printed no usage: $help"

printf 'set -g default-terminal tmux-256color\n' >"$work/tmux.conf"
tmux_ -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s check "env PS1='READY\$ ' sh"
tmux_ set-hook -g alert-bell "run-shell 'echo bell >>$work/bells'"
wait_for 'READY$'

# A first run in a door directory without QRIX100.DAT: the screen of the defaults.
start_editor edit
[ -f "$door/QRIX100.DAT" ] || fail "no QRIX100.DAT created at start"
screen=$(tmux_ capture-pane -p -t check)
# Each label with its value at its row and column.
while IFS='|' read -r row column text; do
    length=$(printf '%s' "$text" | wc -c)
    shown=$(echo "$screen" | sed -n "${row}p" | cut -c "$column-$((column + length - 1))")
    [ "$shown" = "$text" ] || fail "row $row, column $column: \"$shown\", expected \"$text\""
done <<'LABELS'
1|1| Quorix v1.0a1 - "Velmorant" - Configuration
3|1|[A] Validation Key     : ~
3|40|[B] Dial Attempts      : 5
4|1|[C] # of Phone Vals.   : 1
4|40|[D] Timeout Minutes    : 3
5|1|[E] Send BEEPS [y/n]   : TRUE
5|40|[F] Allow FON Change   : TRUE
6|1|[G] Rules are DL'able  : FALSE
6|40|[H] Protocol GSZ/DSZ   : DSZ
7|1|[I] Allow LD Calls     : FALSE
7|40|[J] Add SysOp Comment  : TRUE
8|1|[K] Hangup on User     : Never
8|40|[L] # of User Abort    : 0
9|1|[M] Add VOICE to Trash : TRUE
10|1|[N] Path to your BBS   : C:\BBS
11|1|[O] Modem Init String  : ATM1X4V1S0=0H0
12|1|[P] Pre-Dial String    : ATDT
13|1|[Q] Opening Screen     : QRIXOPEN
14|1|[R] Not Local Screen   : NOTLOCAL
15|1|[S] Pre-Validate MSG   : OKAY2VAL
16|1|[T] Post-Validate MSG  : AFTERVAL
17|1|[U] Already Val'd MSG  : TRASHFON
18|1|[V] Pre-DL-Rules MSG   : PRE-DOWN
19|1|[W] BBS Rules File     : MYRULES.TXT
20|1|[X] Trashcan FON List  : QRIXTRSH.FON
21|1|[Y] Quorix Logfile     : QUORIX10.LOG
22|1|[Z] Log Level to Use   : 1
24|1|Make Changes - (A-Y), [ESC]=Quit [?]
LABELS
# The cursor on the "?" of the command line: column 35, row 24 (tmux counts from 0).
cursor=$(tmux_ display -p -t check '#{cursor_x},#{cursor_y}')
[ "$cursor" = "34,23" ] || fail "cursor at $cursor, expected 34,23"

# [D] 7 Enter: the prompt in row 25, then the new value on the redrawn screen.
tmux_ send-keys -t check d
wait_for 'Number of MINUTES for inactivity timeout? :'
tmux_ send-keys -t check 7 Enter
wait_for '[D] Timeout Minutes    : 7'
# [H] 1: GSZ.
tmux_ send-keys -t check h
wait_for 'Protocol for sending the BBS Rules (1)GSZ (2)DSZ'
tmux_ send-keys -t check 1
wait_for '[H] Protocol GSZ/DSZ   : GSZ'

# [O] with a modem init string of 60 characters pasted over the old one (Home, then the
# paste in one piece, four times the keyboard buffer), and a 61st character that the width
# of 60 refuses with one bell.
init='ATZ&F1E0V1Q0X4S0=0S7=60&C1&D2&K3&S0S11=50S95=44M1L2W2&B1&A3H'
[ "${#init}" = 60 ] || fail "the test's init string is ${#init} characters"
tmux_ send-keys -t check o
wait_for 'Modem Init : '
tmux_ send-keys -t check Home
tmux_ set-buffer -b init "${init}Z"
tmux_ paste-buffer -d -b init -t check
wait_for "Modem Init : $(printf '%s' "$init" | cut -c 1-53)"
wait_for_bells 1
tmux_ send-keys -t check Enter
wait_for "[O] Modem Init String  : $(printf '%s' "$init" | cut -c 1-55)"
# [N] with a path of 40 characters typed in one burst, then two keys past the width of 40:
# a bell for each.
path='D:\BBS\NODES\NODE0001\WORK\QUORIX\DOORS1'
[ "${#path}" = 40 ] || fail "the test's path is ${#path} characters"
tmux_ send-keys -t check n
wait_for 'PATH to your BBS? : '
tmux_ send-keys -t check Home
tmux_ send-keys -t check -l "${path}XY"
wait_for "PATH to your BBS? : $path"
wait_for_bells 3
tmux_ send-keys -t check Enter
wait_for "[N] Path to your BBS   : $path"
# At the menu a key's scan code counts as a letter: Ctrl-Left (73h) opens [S], Shift-F1
# (54h) opens [T]; ESC leaves each field as it was.
tmux_ send-keys -t check C-Left
wait_for 'Screen after Phone # is Verified? : OKAY2VAL'
tmux_ send-keys -t check Escape
wait_for '[S] Pre-Validate MSG   : OKAY2VAL'
tmux_ send-keys -t check S-F1
wait_for 'Screen sent after user is Validated? : AFTERVAL'
tmux_ send-keys -t check Escape
wait_for '[T] Post-Validate MSG  : AFTERVAL'
tmux_ send-keys -t check Escape
check_program_restored edit 0
[ "$(wc -c <"$door/QRIX100.DAT" | tr -d ' ')" = 390 ] || fail "QRIX100.DAT is not 390 bytes"
[ "$(byte_at 154)" = 7 ] || fail "timeout_minutes byte is $(byte_at 154), expected 7"
[ "$(byte_at 159)" = 1 ] || fail "transfer_program byte is $(byte_at 159), expected 1 (GSZ)"
[ "$(byte_at 151)" = 126 ] || fail "validation_key byte is $(byte_at 151), expected 126 (~)"
[ "$(byte_at 162)" = 2 ] || fail "hangup_type byte is $(byte_at 162), expected 2 (Never)"
[ "$(string_at 41)" = "$init" ] || fail "modem_init is \"$(string_at 41)\", expected \"$init\""
[ "$(string_at 0)" = "$path" ] || fail "bbs_path is \"$(string_at 0)\", expected \"$path\""
pane_has "qrixcfg: saved $(cd "$door" && pwd -P)/QRIX100.DAT" || fail "no line naming the file saved"
cp "$door/QRIX100.DAT" "$work/saved.dat"

# Ctrl-C quits without saving, and says so.
start_editor intr
tmux_ send-keys -t check d 8 Enter
wait_for '[D] Timeout Minutes    : 8'
tmux_ send-keys -t check C-c
check_program_restored intr 255
pane_has 'qrixcfg: nothing saved (Ctrl-C)' || fail "no line saying that Ctrl-C saved nothing"
cmp -s "$door/QRIX100.DAT" "$work/saved.dat" || fail "Ctrl-C changed QRIX100.DAT"

# SIGTERM while the editor waits for a menu key after an edit: nothing saved, exit 255.
start_editor term
tmux_ send-keys -t check d 9 Enter
wait_for '[D] Timeout Minutes    : 9'
kill -TERM "$(cat "$work/pid")"
check_program_restored term 255
pane_has 'qrixcfg: nothing saved (stopped by SIGTERM)' || fail "no line saying that SIGTERM saved nothing"
cmp -s "$door/QRIX100.DAT" "$work/saved.dat" || fail "SIGTERM changed QRIX100.DAT"

# The terminal goes away (its window is closed) while the editor waits: the kernel sends
# SIGHUP to the shell that leads the terminal's session, and the shell passes it on to the
# editor, as a login shell passes it to its jobs; the shell lives on to note the exit code.
rm -f "$work/hup-code"
cat >"$work/hup.sh" <<HUP
cd $door
exec 3<&0
QUORIX_CONSOLE=tty $program 0<&3 3<&- &
editor=\$!
trap 'kill -HUP \$editor' HUP
wait \$editor
wait \$editor
echo \$? >$work/hup-code
HUP
tmux_ new-window -d -t check -n gone "sh $work/hup.sh"
i=0
until tmux_ capture-pane -p -t check:gone 2>/dev/null | grep -qF 'Make Changes'; do
    i=$((i + 1))
    [ "$i" -le 100 ] || fail "the editor did not start in the second window"
    sleep 0.1
done
tmux_ send-keys -t check:gone d 5 Enter
i=0
until tmux_ capture-pane -p -t check:gone | grep -qF '[D] Timeout Minutes    : 5'; do
    i=$((i + 1))
    [ "$i" -le 100 ] || fail "the edit in the second window did not show"
    sleep 0.1
done
tmux_ kill-window -t check:gone
i=0
until [ -s "$work/hup-code" ]; do
    i=$((i + 1))
    [ "$i" -le 100 ] || fail "the editor did not end after its terminal went away"
    sleep 0.1
done
[ "$(cat "$work/hup-code")" = 255 ] || fail "exit code $(cat "$work/hup-code") after SIGHUP, expected 255"
cmp -s "$door/QRIX100.DAT" "$work/saved.dat" || fail "SIGHUP changed QRIX100.DAT"

echo "qrixcfg tmux check passed"
