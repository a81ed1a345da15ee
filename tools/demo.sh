#!/usr/bin/env bash
# The demo: builds the programs in build/, writes the sample BBS into demo-bbs/, starts the
# modem simulator as the caller's modem, and runs the door for the sample's new caller,
# user 123, on COM2 in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target quorix10 qrixcfg mkbbs modemsim

rm -rf demo-bbs
mkdir -p demo-bbs
build/tools/mkbbs/mkbbs --sample --drive "C:$root/demo-bbs" >/dev/null
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT

# The caller: on line from the start, reads what the door shows, and stays until the door
# hands them back to the BBS.
cat >"$work/caller.sim" <<'SCRIPT'
timeout 120
dial "123-4567" "CONNECT 2400"
expect "Returning you to"
SCRIPT
build/tools/modemsim/modemsim --port 0 --port-file "$work/port" --log "$work/modem.log" \
    --script "$work/caller.sim" >/dev/null &
sim=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

echo "Starting the door for user 123 on COM2 (the modem simulator on 127.0.0.1:$port)..."
sleep 1
set +e
(cd demo-bbs/DOOR &&
 QUORIX_DRIVE_C="$root/demo-bbs" QUORIX_COM2="rfc2217:127.0.0.1:$port" \
 QUORIX_SCREEN_DUMP="$work/screen.txt" "$root/build/quorix10" 2400 45 123 1 2)
code=$?
set -e
sleep 0.5

echo
echo "The door ended with exit code $code. Its last screen:"
sed 's/^/  | /' "$work/screen.txt"
echo
echo "What the caller's modem saw (modemsim's log):"
sed 's/^/  /' "$work/modem.log"
echo
echo "The door's activity log, demo-bbs/DOOR/QUORIX10.LOG:"
iconv -f CP437 -t UTF-8 demo-bbs/DOOR/QUORIX10.LOG | tr -d '\r' | sed 's/^/  /'
echo
echo "Built so far: start-up, every end of it, and the opening screen. The callback itself"
echo "(phone number entry, screening, dialling, the password and validation) is not built"
echo "yet, so the door hands the caller back to the BBS after the opening screen."
