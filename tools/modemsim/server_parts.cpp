/*
 * Gets a simulated call from a loopback socket to its first telnet exchange. A server binds the
 * listener, trades it for one non-blocking connection before a deadline on its own clock, then has
 * the codec ask for the options. After that the modem lines are told through the same codec, with
 * the last state told remembered between calls. Nothing here writes to the connection: the codec's
 * output is left to the server's round.
 */
#include "tools/modemsim/server_parts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace modemsim {

using namespace pc::line::telnet;
using pc::Micros;
using pc::line::TelnetCodec;

Micros monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Micros{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

std::string stamped(Micros at, const std::string& text) {
    char stamp[32];
    // Eight columns keep the texts aligned up to 9999.999 seconds.
    std::snprintf(stamp, sizeof stamp, "%8.3f ", static_cast<double>(at) / 1e6);
    return stamp + text;
}

int listen_on_loopback(int port, int* listener, std::string* error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 1) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        *error = "cannot listen at 127.0.0.1:" + std::to_string(port) + ": " +
                 std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    *listener = fd;
    // getsockname has overwritten the address, so a request for port 0 returns the port the kernel
    // picked.
    return ntohs(a.sin_port);
}

int accept_call(int* listener, const std::function<Micros()>& now, Micros give_up) {
    int conn = -1;
    while (conn < 0) {
        const Micros left = give_up - now();
        if (left <= 0) return -1;
        pollfd p{*listener, POLLIN, 0};
        // The added millisecond keeps a remainder such as 500 us from becoming a zero timeout and
        // a busy loop; the cap has now() read again at least once a second.
        if (poll(&p, 1, static_cast<int>(std::min<Micros>(left / 1000 + 1, 1000))) > 0)
            conn = accept4(*listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    }
    // One call per listener; the -1 tells the owner there is nothing left to close.
    close(*listener);
    *listener = -1;
    const int one = 1;
    setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return conn;
}

void greet(TelnetCodec& codec) {
    codec.request(TelnetCodec::Side::remote, kComPort);
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        codec.request(TelnetCodec::Side::remote, option);
        codec.request(TelnetCodec::Side::local, option);
    }
}

void ModemStateTeller::tell(TelnetCodec& codec, const pc::line::ModemLines& m, bool always) {
    if (!codec.enabled(TelnetCodec::Side::remote, kComPort)) return;
    const auto bits = static_cast<std::uint8_t>((m.dcd ? kStateDcd : 0) | (m.ri ? kStateRi : 0) |
                                                (m.dsr ? kStateDsr : 0) | (m.cts ? kStateCts : 0));
    // Nothing told yet counts as all lines down, so the first notice marks each raised line except
    // RI as changed.
    if (!always && bits == last_told_) return;
    const std::uint8_t changed = bits ^ last_told_;
    std::uint8_t deltas = 0;
    if (changed & kStateDcd) deltas |= kStateDeltaDcd;
    if (changed & kStateDsr) deltas |= kStateDeltaDsr;
    if (changed & kStateCts) deltas |= kStateDeltaCts;
    // RI is reported on its falling edge only, unlike the other three lines.
    if ((changed & kStateRi) && !(bits & kStateRi)) deltas |= kStateTrailingRi;
    // Stored before masking, so a change the client masks out still counts as told. With DSR and
    // CTS told (0x30), DCD rising gives bits 0xB0, delta 0x08 and, under mask 0xFF, the value
    // 0xB8.
    last_told_ = bits;
    const char value = static_cast<char>((bits | deltas) & mask_);
    codec.send_com_port(kNotifyModemState + kServerOffset, std::string_view(&value, 1));
}

}  // namespace modemsim
