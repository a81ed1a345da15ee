#include "pc/machine/wiring_check.h"

#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>

#include "pc/dos/dos.h"
#include "pc/line/com_wiring.h"
#include "pc/line/uucp_lock.h"

namespace pc {

namespace {

using Level = WiringFinding::Level;
using Failure = WiringFinding::Failure;

WiringFinding ok(std::string text) { return {Level::ok, Failure::none, std::move(text)}; }
WiringFinding note(std::string text) { return {Level::note, Failure::none, std::move(text)}; }
WiringFinding no_uart(std::string text) { return {Level::fail, Failure::no_uart, std::move(text)}; }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A process by its number and, when the host tells it, its name: "812 (mgetty)".
std::string process_named(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

// What the lock of a tty says, as the door's own lock handling would take it.
void check_lock(const std::string& device, std::vector<WiringFinding>& out) {
    const std::string dir = line::uucp_lock_dir();
    const line::LockLook lock = line::look_at_lock(device, dir);
    using State = line::LockLook::State;
    switch (lock.state) {
        case State::none:
            if (access(dir.c_str(), W_OK | X_OK) != 0)
                out.push_back(note("the lock directory " + dir +
                                   " cannot be written: the port is used without a lock"));
            return;
        case State::unreadable:
            out.push_back(
                no_uart("its lock " + lock.path + " cannot be read: the port is refused"));
            return;
        case State::no_process:
            out.push_back(
                no_uart("its lock " + lock.path + " names no process: the port is refused"));
            return;
        case State::stale:
            out.push_back(note("a stale lock " + lock.path + " (process " +
                               std::to_string(lock.pid) + " is gone), removed at the start"));
            return;
        case State::live:
            if (lock.ancestor)
                out.push_back(note("locked by process " + process_named(lock.pid) + " (" +
                                   lock.path +
                                   "), which started this check: a program started the same "
                                   "way shares the port"));
            else
                out.push_back(
                    note("locked by process " + process_named(lock.pid) + " (" + lock.path +
                         "): a program it starts shares the port, as the BBS's door does while the "
                         "BBS holds the lock; started by any other, the port is in use"));
            return;
    }
}

void check_tty(const std::string& device, std::vector<WiringFinding>& out) {
    struct stat st {};
    if (device.empty()) {
        out.push_back(no_uart("no device named (tty:/dev/ttyS0 names one)"));
        return;
    }
    if (stat(device.c_str(), &st) != 0) {
        out.push_back(no_uart(device + " is not there"));
        return;
    }
    if (!S_ISCHR(st.st_mode)) {
        out.push_back(no_uart(device + " is not a character device (a serial port is one)"));
        return;
    }
    if (const std::string why = dos::host_read_write_cause(device); !why.empty()) {
        out.push_back(no_uart(device + ": " + why));
        return;
    }
    out.push_back(ok(device + ": a character device the running user may read and write (not "
                              "opened by the check)"));
    check_lock(device, out);
}

bool host_text(std::string_view host) {
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' &&
            c != ':')
            return false;
    return !host.empty();
}

// A port as the connection takes it: a number from 1 to 65535 or a service's name.
bool port_text(const std::string& port) {
    if (port.empty()) return false;
    if (port.find_first_not_of("0123456789") == std::string::npos)
        return port.size() <= 5 && std::stol(port) >= 1 && std::stol(port) <= 65535;
    return getservbyname(port.c_str(), "tcp") != nullptr;
}

void check_rfc2217(const std::string& address, std::vector<WiringFinding>& out) {
    const auto target = line::split_host_port(address);
    if (!target) {
        out.push_back(no_uart(quoted(address) + " is not HOST:PORT"));
        return;
    }
    const std::string& host = target->host;
    const std::string& port = target->port;
    if (!host_text(host)) {
        out.push_back(no_uart("the host " + quoted(host) + " is not a host name or address"));
        return;
    }
    if (!port_text(port)) {
        out.push_back(no_uart("the port " + quoted(port) +
                              " is neither a number from 1 to 65535 nor a service name"));
        return;
    }
    out.push_back(note("host " + host + ", port " + port +
                       "; the server is not contacted by the check (the door connects to it "
                       "when it starts)"));
}

}  // namespace

bool network_wiring(std::string_view value) {
    const auto wiring = line::parse_com_wiring(value);
    return wiring && wiring->kind == line::WiringKind::rfc2217;
}

std::string live_lock_holder(std::string_view value) {
    const auto wiring = line::parse_com_wiring(value);
    if (!wiring || wiring->kind != line::WiringKind::tty || wiring->target.empty()) return {};
    const line::LockLook lock = line::look_at_lock(wiring->target, line::uucp_lock_dir());
    if (lock.state != line::LockLook::State::live) return {};
    return "locked by process " + process_named(lock.pid) + " (" + lock.path + ")" +
           (lock.ancestor ? ", which started this program" : "");
}

std::vector<WiringFinding> check_com_wiring(std::string_view value) {
    std::vector<WiringFinding> out;
    const auto wiring = line::parse_com_wiring(value);
    if (!wiring) {
        out.push_back({Level::fail, Failure::setting_refused,
                       "expected " + std::string(line::kComWiringForms)});
        return out;
    }
    if (wiring->kind == line::WiringKind::tty)
        check_tty(wiring->target, out);
    else
        check_rfc2217(wiring->target, out);
    return out;
}

}  // namespace pc
