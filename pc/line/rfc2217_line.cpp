#include "pc/line/rfc2217_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc::line {

namespace {

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr std::uint8_t kSb = 250, kSe = 240;
constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;

// COM-PORT-OPTION commands of the client; the server's answers and notices add 100.
constexpr std::uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5, kSetModemStateMask = 11;
constexpr std::uint8_t kNotifyModemState = 107;

bool wanted_here(std::uint8_t option) {
    return option == kComPort || option == kBinary || option == kSuppressGoAhead;
}
bool wanted_there(std::uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1'000'000;
}

int connect_to(const std::string& host, const std::string& port, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        *error = "cannot find " + host + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc = connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            rc = poll(&p, 1, Rfc2217Line::kConnectTimeoutMs) == 1 ? 0 : -1;
            int so_error = rc == 0 ? 0 : ETIMEDOUT;
            socklen_t len = sizeof so_error;
            if (rc == 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len);
            errno = so_error;
            rc = so_error == 0 ? 0 : -1;
        }
        if (rc == 0) break;
        *error = "cannot connect to " + host + ":" + port + ": " + std::strerror(errno);
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

}  // namespace

std::unique_ptr<Rfc2217Line> Rfc2217Line::open(const std::string& address, std::string* error,
                                               std::string* warning) {
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
        *error = "expected rfc2217:HOST:PORT";
        return nullptr;
    }
    const int fd = connect_to(address.substr(0, colon), address.substr(colon + 1), error);
    if (fd < 0) return nullptr;
    auto line = std::unique_ptr<Rfc2217Line>(new Rfc2217Line(fd));
    line->us_[kComPort] = line->us_[kBinary] = line->us_[kSuppressGoAhead] = Q::want_yes;
    line->him_[kBinary] = line->him_[kSuppressGoAhead] = Q::want_yes;
    line->send_raw({kIac, kWill, kComPort, kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill,
                    kSuppressGoAhead, kIac, kDo, kSuppressGoAhead});
    const long deadline = monotonic_ms() + kFirstStateTimeoutMs;
    while (line->fd_ >= 0 && !line->modem_state_seen_) {
        const long left = deadline - monotonic_ms();
        if (left <= 0) break;
        pollfd p{line->fd_, line->wait_events(), 0};
        if (poll(&p, 1, static_cast<int>(left)) > 0) line->service(0, true);
    }
    if (line->fd_ < 0) {
        *error = "the server at " + address + " closed the connection";
        return nullptr;
    }
    if (!line->modem_state_seen_) {
        *warning =
            "no modem state from the server at " + address + "; taking DCD, CTS and DSR as up";
        line->lines_ = {true, true, true, false};
    }
    return line;
}

Rfc2217Line::Rfc2217Line(int fd) : fd_(fd) {}

Rfc2217Line::~Rfc2217Line() { close(); }

void Rfc2217Line::close() {
    if (fd_ < 0) return;
    flush();
    ::close(fd_);
    fd_ = -1;
}

void Rfc2217Line::closed() {
    ::close(fd_);
    fd_ = -1;
    lines_ = {};
    tx_.clear();
    note_event();
}

std::uint8_t Rfc2217Line::read_byte() {
    const std::uint8_t b = rx_.front();
    rx_.pop_front();
    return b;
}

void Rfc2217Line::write_byte(std::uint8_t byte) {
    if (fd_ < 0) return;
    tx_.push_back(static_cast<char>(byte));
    if (byte == kIac) tx_.push_back(static_cast<char>(kIac));
    flush();
}

void Rfc2217Line::send_raw(std::initializer_list<std::uint8_t> bytes) {
    if (fd_ < 0) return;
    for (std::uint8_t b : bytes) tx_.push_back(static_cast<char>(b));
    flush();
}

void Rfc2217Line::send_command(std::uint8_t command, const std::vector<std::uint8_t>& value) {
    if (fd_ < 0) return;
    tx_ += {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kComPort),
            static_cast<char>(command)};
    for (std::uint8_t b : value) {
        tx_.push_back(static_cast<char>(b));
        if (b == kIac) tx_.push_back(static_cast<char>(kIac));
    }
    tx_ += {static_cast<char>(kIac), static_cast<char>(kSe)};
    flush();
}

void Rfc2217Line::flush() {
    while (fd_ >= 0 && !tx_.empty()) {
        const ssize_t n = ::send(fd_, tx_.data(), tx_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            tx_.erase(0, static_cast<std::size_t>(n));
        } else {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) closed();
            return;
        }
    }
}

void Rfc2217Line::set_dtr_rts(bool dtr, bool rts) {
    if (dtr != dtr_ || !controls_sent_) send_command(kSetControl, {std::uint8_t(dtr ? 8 : 9)});
    if (rts != rts_ || !controls_sent_) send_command(kSetControl, {std::uint8_t(rts ? 11 : 12)});
    dtr_ = dtr;
    rts_ = rts;
    controls_sent_ = true;
}

void Rfc2217Line::set_format(unsigned rate, const Frame& frame) {
    send_command(kSetBaudRate, {std::uint8_t(rate >> 24), std::uint8_t(rate >> 16),
                                std::uint8_t(rate >> 8), std::uint8_t(rate)});
    send_command(kSetDataSize, {std::uint8_t(frame.data_bits)});
    send_command(kSetParity, {std::uint8_t(static_cast<int>(frame.parity) + 1)});
    send_command(kSetStopSize, {std::uint8_t(frame.stop_bits)});
}

short Rfc2217Line::wait_events() const { return tx_.empty() ? POLLIN : POLLIN | POLLOUT; }

void Rfc2217Line::service(Micros, bool readable) {
    if (fd_ < 0) return;
    if (readable) receive();
    flush();
}

void Rfc2217Line::receive() {
    std::uint8_t buf[1024];
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) take(buf[i]);
            if (fd_ < 0) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) closed();
        return;
    }
}

// The telnet stream: data, IAC IAC for a data FFh, option negotiation and
// subnegotiations; other telnet commands (NOP, GA ...) are dropped.
void Rfc2217Line::take(std::uint8_t byte) {
    switch (parse_) {
        case Parse::data:
            if (byte == kIac)
                parse_ = Parse::iac;
            else
                rx_.push_back(byte);
            break;
        case Parse::iac:
            if (byte == kIac) {
                rx_.push_back(byte);
                parse_ = Parse::data;
            } else if (byte >= kWill) {
                verb_ = byte;
                parse_ = Parse::option;
            } else if (byte == kSb) {
                sb_.clear();
                parse_ = Parse::sb;
            } else {
                parse_ = Parse::data;
            }
            break;
        case Parse::option:
            negotiate(verb_, byte);
            parse_ = Parse::data;
            break;
        case Parse::sb:
            if (byte == kIac)
                parse_ = Parse::sb_iac;
            else
                sb_.push_back(byte);
            break;
        case Parse::sb_iac:
            if (byte == kIac) {
                sb_.push_back(byte);
                parse_ = Parse::sb;
            } else {
                if (byte == kSe) subnegotiation();
                parse_ = Parse::data;
            }
            break;
    }
}

// Option negotiation as RFC 1143 has it, for a side that never turns an option off: a
// request is answered once, an answer to our own request is not answered.
void Rfc2217Line::negotiate(std::uint8_t verb, std::uint8_t option) {
    const bool for_us = verb == kDo || verb == kDont;
    const bool enable = verb == kDo || verb == kWill;
    Q& state = for_us ? us_[option] : him_[option];
    const bool wanted = for_us ? wanted_here(option) : wanted_there(option);
    const std::uint8_t yes = for_us ? kWill : kDo;
    const std::uint8_t no = for_us ? kWont : kDont;
    if (enable) {
        if (state == Q::want_yes) {
            state = Q::yes;
        } else if (state == Q::no) {
            state = wanted ? Q::yes : Q::no;
            send_raw({kIac, wanted ? yes : no, option});
        }
        if (for_us && option == kComPort && state == Q::yes && !mask_sent_) {
            mask_sent_ = true;
            send_command(kSetModemStateMask, {0xFF});
        }
    } else {
        if (state == Q::yes) send_raw({kIac, no, option});
        state = Q::no;
    }
}

void Rfc2217Line::subnegotiation() {
    if (sb_.size() >= 3 && sb_[0] == kComPort && sb_[1] == kNotifyModemState) {
        const std::uint8_t s = sb_[2];
        lines_ = {(s & 0x80) != 0, (s & 0x10) != 0, (s & 0x20) != 0, (s & 0x40) != 0};
        modem_state_seen_ = true;
    }
}

}  // namespace pc::line
