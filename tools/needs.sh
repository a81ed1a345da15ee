# The Debian packages a command needs, installed when missing. Sourced by the demo, the test
# command, the benchmarks and CI:
#   install_needs cmake ninja-build g++ ...
# As root the packages are installed with apt-get, otherwise with sudo when there is one;
# where neither can be had, the missing packages are named and the command stops.
install_needs() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "Quorix needs these packages (or their like on your system): ${missing[*]}" >&2
        command -v dpkg-query >/dev/null 2>&1 && return 1
        return 0  # not a Debian machine: the build itself tells what is missing
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Quorix needs these packages; install them as root: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
