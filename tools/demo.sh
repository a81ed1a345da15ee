#!/usr/bin/env bash
# The demo: a whole callback verification on the sample BBS.
#
#   bash tools/demo.sh            watch it: a scripted caller on the modem simulator, the
#                                 door on this terminal as the sysop sees it
#   bash tools/demo.sh --caller   be the caller yourself, typing in this terminal
#   bash tools/demo.sh --editor   open qrixcfg, the sysop's editor, on the sample BBS
#   --keep                        keep the sample BBS (its directory is printed)
#
# It installs what the build needs when it is missing, builds the programs in build/ with
# every core, writes the sample BBS into a temporary directory with mkbbs, and runs the door
# for the sample's new caller, user 123, on COM2, wired to modemsim on loopback. Then it
# prints, within 80 columns, what the door changed. With QUORIX_DEMO_BUILD=DIR it uses the
# programs already built in DIR and builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() { sed -n '2,8s/^# \{0,1\}//p' "$0"; }
mode=watch
keep=0
for arg in "$@"; do
    case $arg in
        --caller) mode=caller ;;
        --editor) mode=editor ;;
        --keep) keep=1 ;;
        -h | --help) usage; exit 0 ;;
        *) echo "demo: unknown option $arg" >&2; usage >&2; exit 1 ;;
    esac
done

if [ -n "${QUORIX_DEMO_BUILD:-}" ]; then
    bin=$(cd "$QUORIX_DEMO_BUILD" && pwd)
else
    # shellcheck source=tools/needs.sh
    . tools/needs.sh
    install_needs cmake ninja-build g++ pkg-config libncurses-dev lrzsz
    echo "Building the programs in build/ ..."
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_TESTS=OFF \
        -DQUORIX_BENCH=OFF >/dev/null
    cmake --build build -j"$(nproc)" --target quorix10 qrixcfg mkbbs modemsim >/dev/null
    bin=$root/build
fi
quorix10=$bin/quorix10
qrixcfg=$bin/qrixcfg
mkbbs=$bin/tools/mkbbs/mkbbs
modemsim=$bin/tools/modemsim/modemsim

work=$(mktemp -d "${TMPDIR:-/tmp}/quorix-demo.XXXXXX")
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null
    if [ "$keep" = 1 ]; then echo "The sample BBS stays in $work/bbs."; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The sample BBS, with the rules download offered.
bbs=$work/bbs
printf '[config]\nrules_downloadable = 1\n' >"$work/demo.desc"
"$mkbbs" --sample "$work/demo.desc" --drive "C:$bbs" >/dev/null
door_dir=$bbs/DOOR
data=$bbs/BBS/DATA
email=$bbs/BBS/MSGS/EMAIL
mkdir -p "$work/caller"

# ---- Reading what the door changes (the host's binary files, with od) ----

# Prints CP437 text (the host's files) within 80 columns: CR LF line ends, each line
# folded at 78 characters, at a blank where it has one (one byte is one character before it
# becomes UTF-8), and indented by 2.
show() { tr -d '\r' | fold -s -w 78 | iconv -f CP437 -t UTF-8 | sed 's/^/  /'; }
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' \n'; }
word_at() { od -An -tu2 --endian=little -j "$2" -N2 "$1" | tr -d ' \n'; }
# A length-prefixed string at the offset.
string_at() {
    local n
    n=$(byte_at "$1" "$2")
    [ "${n:-0}" -gt 0 ] && dd if="$1" bs=1 skip=$(($2 + 1)) count="$n" status=none
    true
}
# A set of letters A to Z in 4 bytes: letter c is bit (c mod 8) of byte (c div 8) - 8.
letters_at() {
    local c out=
    for c in $(seq 65 90); do
        local b
        b=$(byte_at "$1" $(($2 + c / 8 - 8)))
        (((b >> (c % 8)) & 1)) && out+=$(printf "\\$(printf %03o "$c")")
    done
    echo "${out:-none}"
}
user_record() {  # the fields validation writes, of user 123, one a line
    local f=$data/USER.LST at=$((585 * 123))
    printf '%s\t%s\n' "security level" "$(byte_at "$f" $((at + 497)))" \
        "download level" "$(byte_at "$f" $((at + 498)))" \
        "flags" "$(letters_at "$f" $((at + 509)))" \
        "data phone" "'$(string_at "$f" $((at + 243)))'" \
        "sysop comment" "'$(string_at "$f" $((at + 167)))'"
}
notice_count() { echo $(($(stat -c %s "$data/SHORTMSG.DAT") / 163)); }

# The 26 options of a QRIX100.DAT, one a line: "[O] Modem Init String: "ATM1X4V1S0=0H0"",
# as the editor shows them (its labels; TRUE or FALSE, GSZ or DSZ, the hangup's name).
config_options() {
    local f=$1 letter label offset kind value b
    while IFS=: read -r letter label offset kind; do
        b=$(byte_at "$f" "$offset")
        case $kind in
        text) value="\"$(string_at "$f" "$offset" | iconv -f CP437 -t UTF-8)\"" ;;
        number) value=$b ;;
        key) value="\"$(printf "\\$(printf %03o "$b")")\"" ;;
        yes) value=$([ "$b" != 0 ] && echo TRUE || echo FALSE) ;;
        protocol) value=$(((b & 1) != 0 ? 1 : 0)); value=$([ "$value" = 1 ] && echo GSZ || echo DSZ) ;;
        hangup)
            value=
            for i in 0 1 2 3 4; do
                (((b >> i) & 1)) || continue
                value=$(echo "Always,Never,LD Only,Bad PW Only,Bad PW or LD" | cut -d, -f$((i + 1)))
                break
            done
            ;;
        esac
        echo "[$letter] $label: $value"
    done <<'OPTIONS'
A:Validation Key:151:key
B:Dial Attempts:152:number
C:# of Phone Vals.:153:number
D:Timeout Minutes:154:number
E:Send BEEPS:156:yes
F:Allow FON Change:157:yes
G:Rules are DL'able:158:yes
H:Protocol GSZ/DSZ:159:protocol
I:Allow LD Calls:160:yes
J:Add SysOp Comment:155:yes
K:Hangup on User:162:hangup
L:# of User Abort:163:number
M:Add VOICE to Trash:161:yes
N:Path to your BBS:0:text
O:Modem Init String:41:text
P:Pre-Dial String:120:text
Q:Opening Screen:164:text
R:Not Local Screen:200:text
S:Pre-Validate MSG:173:text
T:Post-Validate MSG:182:text
U:Already Val'd MSG:191:text
V:Pre-DL-Rules MSG:209:text
W:BBS Rules File:218:text
X:Trashcan FON List:377:text
Y:Quorix Logfile:297:text
Z:Log Level to Use:376:number
OPTIONS
}

before_user=$(user_record)
before_notices=$(notice_count)
before_letters=$(ls "$email")
before_log=$( [ -f "$door_dir/QUORIX10.LOG" ] && wc -l <"$door_dir/QUORIX10.LOG" || echo 0)

summary() {
    local code=$1
    echo
    echo "==== What the door did ===="
    echo "The door ended with exit code $code$([ "$code" = 0 ] && echo " (a normal end)")."
    echo
    echo "User 123, JOHN SMITH, in USER.LST (the fields validation writes):"
    paste <(echo "$before_user") <(user_record) |
        awk -F'\t' '{ printf "%-16s %s -> %s\n", $1, $2, $4 }' | show
    echo
    echo "Short notices added to SHORTMSG.DAT:"
    local i n
    n=$(notice_count)
    for ((i = before_notices; i < n; i++)); do
        echo "for user $(word_at "$data/SHORTMSG.DAT" $((i * 163 + 161))): $(string_at "$data/SHORTMSG.DAT" $((i * 163)))"
    done | show
    [ "$n" -gt "$before_notices" ] || echo "none" | show
    echo
    echo "Letters written into the e-mail board (BBS/MSGS/EMAIL):"
    local letter found=0
    for letter in $(ls "$email"); do
        grep -qxF "$letter" <<<"$before_letters" && continue
        found=1
        local m=$email/$letter
        {
            echo "$letter, from: $(head -c 36 "$m" | sed 's/ *$//'), to: $(dd if="$m" bs=1 skip=36 count=36 status=none | sed 's/ *$//')"
            echo "subject: $(dd if="$m" bs=1 skip=72 count=72 status=none | tr '\n' ' ' | sed 's/ *$//')"
            # The text's lines end in CR (a line feed inside them is not a line end).
            tail -c +191 "$m" | tr -d '\0\n' | tr '\r' '\n' | sed 's/^/  /' |
                sed -e :a -e '/^[[:space:]]*$/{$d;N;ba' -e '}'
        } | show
    done
    [ "$found" = 1 ] || echo "none" | show
    echo
    echo "The trashcan list's new line (DOOR/QRIXTRSH.FON):"
    tail -n 1 "$door_dir/QRIXTRSH.FON" | show
    echo
    if [ -f "$work/caller/MYRULES.TXT" ]; then
        echo "The rules the caller's rz received by ZMODEM ($(stat -c %s "$work/caller/MYRULES.TXT") bytes):"
        head -n 3 "$work/caller/MYRULES.TXT" | show
        echo
    fi
    echo "The modem's view (from modemsim's log):"
    grep -E 'DTR off|command: AT|result: |caller runs|program ended' "$work/modem.log" |
        sed -E -e 's/^ *([0-9.]+) /\1 s: /' -e "s/caller runs: .*/the caller's rz takes the line/" |
        show
    echo
    echo "The door's activity log of this call (DOOR/QUORIX10.LOG):"
    tail -n +"$((before_log + 1))" "$door_dir/QUORIX10.LOG" | show
    if [ "$code" != 0 ] && [ -s "$work/door.err" ]; then
        echo
        echo "What the door wrote to standard error:"
        tr -d '\r' <"$work/door.err" | fold -s -w 78 | sed 's/^/  /'
    fi
}

# The door's final screen (its dump, 80 columns of UTF-8), trailing blanks cut.
last_screen() { [ -f "$work/screen.txt" ] && sed 's/ *$//' "$work/screen.txt"; true; }

# ---- The modem simulator ----

start_modemsim() {  # the script file
    "$modemsim" --port 0 --port-file "$work/port" --log "$work/modem.log" --script "$1" &
    sim=$!
    for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
    [ -s "$work/port" ] || { echo "demo: modemsim did not start" >&2; exit 1; }
    port=$(cat "$work/port")
}

run_door() {  # the console: tty or headless
    (cd "$door_dir" &&
        QUORIX_DRIVE_C=$bbs QUORIX_COM2=rfc2217:127.0.0.1:$port QUORIX_CONSOLE=$1 \
            QUORIX_SCREEN_DUMP=$work/screen.txt "$quorix10" 2400 45 123 1 2)
}

case $mode in
editor)
    echo "qrixcfg on the sample BBS's QRIX100.DAT (in $door_dir)."
    echo "Press an option's letter to change it; ESC saves and quits."
    before_options=$(config_options "$door_dir/QRIX100.DAT")
    sleep 2
    (cd "$door_dir" && "$qrixcfg") || true
    after_options=$(config_options "$door_dir/QRIX100.DAT")
    echo
    echo "The options you changed in QRIX100.DAT, before and after:"
    # Each changed option on a line, "was -> is", or on two where one would pass 80 columns.
    changed=$(paste <(echo "$before_options") <(echo "$after_options") |
        awk -F'\t' '$1 != $2 {
            is = substr($2, index($2, ": ") + 2)
            if (length($1) + length(is) + 6 <= 80) print "  " $1 " -> " is
            else { print "  " $1; print "    -> " is }
        }')
    if [ -n "$changed" ]; then echo "$changed"; else echo "  none: QRIX100.DAT is as it was"; fi
    echo
    echo "What the door now reads of the sample BBS (quorix10 --check):"
    (cd "$door_dir" && QUORIX_DRIVE_C=$bbs QUORIX_COM2=rfc2217:127.0.0.1:1 "$quorix10" --check) ||
        true
    ;;

watch)
    # The caller, at a person's pace: confirms the number, waits for the callback, types
    # the password and takes the rules by ZMODEM with lrzsz's rz.
    cat >"$work/caller.sim" <<SCRIPT
timeout 300
dial-delay 3000
dial "123-4567" "RINGING" "CONNECT 2400"
expect "Calling From 555-123-4567 ? (Y/N) "
wait 2000
send "Y"
expect "Continue ? (Y/N) "
wait 1500
send "Y"
expect "Press any Key to Continue"
wait 1000
send " "
expect "Enter Your Password : "
wait 1500
send "SECRET\r"
expect "rules now? "
wait 1500
send "Y"
expect "Choices:"
wait 1500
send "Z"
run "cd '$work/caller' && exec rz -y 2>/dev/null"
expect "Returning you to"
SCRIPT
    start_modemsim "$work/caller.sim" >/dev/null
    console=headless
    [ -t 1 ] && [ -t 0 ] && console=tty
    echo "The door starts for JOHN SMITH, user 123, on COM2 (modemsim on 127.0.0.1:$port)."
    echo "A scripted caller answers, for half a minute. ESC at the dial screen aborts."
    [ "$console" = tty ] && sleep 2
    set +e
    run_door "$console" 2>"$work/door.err"
    code=$?
    set -e
    wait "$sim" 2>/dev/null || true
    sim=
    if [ "$console" = headless ]; then
        echo
        echo "The sysop's last screen:"
        last_screen
    fi
    summary "$code"
    ;;

caller)
    cat >"$work/caller.sim" <<'SCRIPT'
timeout 1800
dial-delay 4000
dial "123-4567" "RINGING" "CONNECT 2400"
SCRIPT
    cat <<'TEXT'
You are JOHN SMITH, user 123 of The Friendly Fox BBS, a new caller, and your
password is SECRET. The door asks you to confirm your phone number (answer Y),
hangs up and calls you back at 123-4567: modemsim rings your modem and connects.
Then type your password. Take the rules by ZMODEM if you like: your terminal
starts rz for it, as a terminal program would. Ctrl-] hangs up at any time.
The sysop's screen is not shown here (the door runs headless); its last screen
is printed at the end.

Press Enter to start.
TEXT
    read -r _
    # The door waits in the background for modemsim's port; modemsim has the terminal.
    (
        for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
        port=$(cat "$work/port")
        set +e
        run_door headless >"$work/door.out" 2>"$work/door.err"
        echo $? >"$work/door.code"
    ) &
    door=$!
    (cd "$work/caller" && "$modemsim" --port 0 --port-file "$work/port" --log "$work/modem.log" \
        --script "$work/caller.sim" --terminal) || true
    wait "$door" || true
    code=$(cat "$work/door.code")
    echo
    echo "The sysop's last screen:"
    last_screen
    summary "$code"
    ;;
esac
