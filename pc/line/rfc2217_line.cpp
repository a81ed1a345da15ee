#include "pc/line/rfc2217_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "pc/line/com_wiring.h"
#include "pc/scheduler/scheduler.h"

namespace pc::line {

using namespace telnet;

namespace {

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
                                               bool* not_a_serial_port, LineObserver* observer) {
    *not_a_serial_port = false;
    const auto target = split_host_port(address);
    if (!target) {
        *error = "expected rfc2217:HOST:PORT";
        return nullptr;
    }
    const int fd = connect_to(target->host, target->port, error);
    if (fd < 0) return nullptr;
    auto line = std::unique_ptr<Rfc2217Line>(new Rfc2217Line(fd, address));
    TelnetCodec& codec = line->codec_;
    codec.observe(observer);
    codec.request(TelnetCodec::Side::local, kComPort);
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        codec.request(TelnetCodec::Side::local, option);
        codec.request(TelnetCodec::Side::remote, option);
    }
    line->put_out();
    line->wait_for_first_state();
    if (!line->stream_.is_open()) {
        // ser2net closes a new connection so while another one holds its port, unless its
        // kickolduser gives the port to the newest.
        *error = "the server at " + address +
                 " closed the connection at once (ser2net does so while another connection "
                 "holds the port and kickolduser is false)";
        return nullptr;
    }
    if (line->com_port_ != ComPort::agreed) {
        // A TCP port that is no RFC 2217 server (a plain socket bridge, ser2net's telnet or
        // raw accepter) cannot drop DTR nor tell the carrier: no serial port is there.
        *not_a_serial_port = true;
        *error = address + " does not speak RFC 2217 (ser2net: accepter telnet(rfc2217))";
        return nullptr;
    }
    // Modem lines nobody reported are not taken as up: DCD, DSR and CTS stay down until the
    // server tells them.
    return line;
}

// Waits a bounded time for the server to agree to COM-PORT-OPTION and tell the first modem
// state. A refusal ends the wait at once; a server that agreed but tells nothing by half the
// wait is asked once more (NOTIFY-MODEMSTATE).
void Rfc2217Line::wait_for_first_state() {
    const long start = monotonic_ms();
    bool polled = false;
    while (stream_.is_open() && com_port_ != ComPort::refused && !modem_state_seen_) {
        const long now = monotonic_ms();
        if (now - start >= kFirstStateTimeoutMs) break;
        if (!polled && com_port_ == ComPort::agreed && now - start >= kFirstStateTimeoutMs / 2) {
            polled = true;
            send_command(kNotifyModemState, {});
        }
        const long until = polled || com_port_ != ComPort::agreed
                               ? start + kFirstStateTimeoutMs
                               : start + kFirstStateTimeoutMs / 2;
        pollfd p{stream_.fd(), wait_events(), 0};
        if (poll(&p, 1, static_cast<int>(std::max(1L, until - now))) > 0) service(0, true);
    }
}

std::string Rfc2217Line::trouble() const {
    if (stream_.gone()) {
        const std::string& cause = stream_.gone_cause();
        return address_ + " closed the connection" +
               (cause == "end of file" ? "" : " (" + cause + ")");
    }
    if (!modem_state_seen_)
        return address_ + " told no modem state: DCD, DSR and CTS taken as down";
    return {};
}

std::string Rfc2217Line::reached() const { return "connected to " + address_; }

bool Rfc2217Line::ask_signature() {
    if (!stream_.is_open()) return false;
    send_command(kSignature, {});
    return true;
}

Rfc2217Line::Rfc2217Line(int fd, std::string address) : stream_(fd), address_(std::move(address)) {}

Rfc2217Line::~Rfc2217Line() { close(); }

void Rfc2217Line::close() { stream_.close(kCloseLingerMs); }

// A closed connection: bytes sent after it are lost.
void Rfc2217Line::check_gone() {
    if (stream_.gone() && lines_.lose_far_end()) note_event();
}

void Rfc2217Line::put_out() {
    if (codec_.output().empty()) return;
    stream_.write(codec_.output());
    codec_.clear_output();
    check_gone();
}

void Rfc2217Line::write_bytes(std::string_view bytes) {
    if (!stream_.is_open()) return;
    codec_.send_data(bytes);
    put_out();
}

void Rfc2217Line::send_command(std::uint8_t command, std::string_view value) {
    if (!stream_.is_open()) return;
    codec_.send_com_port(command, value);
    put_out();
}

void Rfc2217Line::set_dtr_rts(bool dtr, bool rts) {
    auto control = [this](std::uint8_t value) {
        send_command(kSetControl, std::string(1, static_cast<char>(value)));
    };
    if (dtr != dtr_ || !controls_sent_) control(dtr ? kDtrOn : kDtrOff);
    if (rts != rts_ || !controls_sent_) control(rts ? kRtsOn : kRtsOff);
    dtr_ = dtr;
    rts_ = rts;
    controls_sent_ = true;
}

void Rfc2217Line::set_format(unsigned rate, const Frame& frame) {
    rx_.set_rate(rate, frame);
    const char baud[] = {static_cast<char>(rate >> 24), static_cast<char>(rate >> 16),
                         static_cast<char>(rate >> 8), static_cast<char>(rate)};
    send_command(kSetBaudRate, std::string_view(baud, 4));
    send_command(kSetDataSize, std::string(1, static_cast<char>(frame.data_bits)));
    send_command(kSetParity, std::string(1, static_cast<char>(static_cast<int>(frame.parity) + 1)));
    send_command(kSetStopSize, std::string(1, static_cast<char>(frame.stop_bits)));
}

void Rfc2217Line::service(Micros, bool readable) {
    if (!stream_.is_open()) return;
    if (readable) receive();
    stream_.flush();
    check_gone();
}

void Rfc2217Line::receive() {
    in_.clear();
    stream_.read(&in_);
    codec_.decode(in_, *this);
    put_out();  // the answers to the server's negotiation
    check_gone();
}

void Rfc2217Line::data(std::string_view bytes) { rx_.put(bytes); }

void Rfc2217Line::option(TelnetCodec::Side side, std::uint8_t code, bool on) {
    if (side != TelnetCodec::Side::local || code != kComPort) return;
    if (!on) {
        if (com_port_ == ComPort::asked) com_port_ = ComPort::refused;
        return;
    }
    com_port_ = ComPort::agreed;
    // The server speaks COM-PORT-OPTION: ask it to tell every modem-line change.
    if (!mask_sent_) {
        mask_sent_ = true;
        codec_.send_com_port(kSetModemStateMask, "\xFF");
    }
}

void Rfc2217Line::com_port(std::uint8_t command, std::string_view value) {
    if (command == kSignature + kServerOffset) {
        signature_ = std::string(value);
        return;
    }
    if (command != kNotifyModemState + kServerOffset || value.empty()) return;
    const auto s = static_cast<std::uint8_t>(value[0]);
    lines_ = {(s & kStateDcd) != 0, (s & kStateCts) != 0, (s & kStateDsr) != 0,
              (s & kStateRi) != 0};
    modem_state_seen_ = true;
}

// ---- Lent to a child program ----

std::unique_ptr<LineLoan> Rfc2217Line::lend(std::string* error) {
    if (!stream_.is_open()) {
        *error = "the network serial port has closed the connection";
        return nullptr;
    }
    return LinePump::open(*this, error);
}

void Rfc2217Line::pump_send(std::string_view bytes) { write_bytes(bytes); }

void Rfc2217Line::pump_receive(Micros, std::size_t room, std::string* received) {
    if (stream_.is_open()) {
        receive();
        stream_.flush();
        check_gone();
    }
    // The data the UART had not taken yet comes first, then what arrived now.
    rx_.hand_over(received, room);
}

void Rfc2217Line::pump_wait_fds(std::vector<WaitFd>* fds) const {
    if (stream_.is_open()) fds->push_back({stream_.fd(), stream_.wait_events()});
}

void Rfc2217Line::pump_end() {
    if (stream_.is_open()) receive();
    rx_.clear();
}

}  // namespace pc::line
