# What the tmux checks share, sourced by each: a tmux server of the check's own in a fresh
# work directory, removed at the end; fail (with the pane shown) and wait_for (a text in the
# pane within 10 seconds, or the seconds given). Sets $work. A check without tmux is
# skipped (exit 77).
if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 77
fi
unset TMUX

work=$(mktemp -d)
tmux_() { tmux -S "$work/tmux.sock" "$@"; }
cleanup() {
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Skips the check (exit 77) when a program it needs is not installed.
skip_without() {  # the program, what provides it
    command -v "$1" >/dev/null 2>&1 && return 0
    echo "SKIP: $2 is not installed"
    exit 77
}

# What the pane shows (and its history, with -S -), a message the programs broke at 80
# columns taken back to one line: the terminal's own wraps joined (-J), and each line that
# starts with blanks, a message's continuation, joined to the one above it with one blank.
pane_unwrapped() {
    tmux_ capture-pane -p -J "$@" -t check |
        awk 'NR > 1 && /^  +[^ ]/ { sub(/^ +/, ""); line = line " " $0; next }
             { if (NR > 1) print line; line = $0 }
             END { if (NR > 0) print line }'
}

fail() {
    echo "FAIL: $*"
    echo "--- pane ---"
    tmux_ capture-pane -p -t check 2>/dev/null || true
    exit 1
}

# Waits for a text to show in the pane: up to 10 seconds, or the seconds given.
wait_for() {
    i=0
    while ! tmux_ capture-pane -p -t check | grep -qF -- "$1"; do
        i=$((i + 1))
        [ "$i" -le $((${2:-10} * 10)) ] || fail "no \"$1\" on the screen"
        sleep 0.1
    done
}

# After a program started from the pane's shell as "...; echo end-NAME=$?; stty -g
# >$work/after" (with "stty -g >$work/before" before it) has ended with CODE: the shell's
# prompt is back, the terminal is off the program's alternate screen (what it showed may
# stay above the prompt as plain text rows) and its modes are as before.
check_program_restored() {
    wait_for "end-$1=$2"
    i=0
    until tmux_ capture-pane -p -t check | grep -A1 -F "end-$1=$2" | tail -n 1 | grep -qx 'READY\$'; do
        i=$((i + 1))
        [ "$i" -le 50 ] || fail "$1: no shell prompt after the program"
        sleep 0.1
    done
    [ "$(tmux_ display -p -t check '#{alternate_on}')" = 0 ] ||
        fail "$1: the program's screen is still up"
    i=0
    while [ ! -s "$work/after" ]; do
        i=$((i + 1))
        [ "$i" -le 50 ] || fail "$1: the shell did not run stty after the program"
        sleep 0.1
    done
    cmp -s "$work/before" "$work/after" ||
        fail "$1: terminal modes changed: $(cat "$work/before") -> $(cat "$work/after")"
}
