# What the tmux checks share, sourced by each: a tmux server of the check's own in a fresh
# work directory, removed at the end; fail (with the pane shown) and wait_for (a text in the
# pane within 10 seconds). Sets $work. A check without tmux is skipped (exit 77).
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

fail() {
    echo "FAIL: $*"
    echo "--- pane ---"
    tmux_ capture-pane -p -t check 2>/dev/null || true
    exit 1
}

# Waits up to 10 seconds for a text to show in the pane.
wait_for() {
    i=0
    while ! tmux_ capture-pane -p -t check | grep -qF -- "$1"; do
        i=$((i + 1))
        [ "$i" -le 100 ] || fail "no \"$1\" on the screen"
        sleep 0.1
    done
}
