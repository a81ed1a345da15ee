// The far end of one network serial port, small enough to break on purpose: an RFC 2217
// server on loopback that agrees to COM-PORT-OPTION and tells the modem state (DCD, CTS and
// DSR up) as soon as a client connects, answers no other negotiation, hands the test the data bytes
// the client sends (telnet commands taken out, a doubled FFh made one) and sends the test's bytes
// as the caller's. Like a modem on AT&D2 it drops DCD (DSR and CTS stay up) when the client drops
// DTR. It can close the connection in order, reset it, or stay connected and silent. Used by the
// end-to-end fault checks and the benchmarks (bench/), which need to see each byte's moment.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class SerialPeer {
public:
    using Micros = std::int64_t;

    SerialPeer() {
        listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listen_fd_, 16) != 0)
            return;
        socklen_t len = sizeof a;
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SerialPeer() {
        if (fd_ >= 0) ::close(fd_);
        if (listen_fd_ >= 0) ::close(listen_fd_);
    }
    SerialPeer(const SerialPeer&) = delete;
    SerialPeer& operator=(const SerialPeer&) = delete;

    int port() const { return port_; }
    std::string setting() const { return "rfc2217:127.0.0.1:" + std::to_string(port_); }

    static Micros now_us() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return ts.tv_sec * 1'000'000LL + ts.tv_nsec / 1000;
    }

    // Waits for a client, agrees to COM-PORT-OPTION (DO 44) and tells it the modem state at
    // once (unless tell_state is false: a server that never tells one). False after
    // timeout_ms.
    bool accept_client(int timeout_ms, bool tell_state = true) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1) return false;
        fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd_ < 0) return false;
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        accepted_at_ = now_us();
        const unsigned char state[] = {255, 253, 44, 255, 250, 44, 107, 0xB0, 255, 240};
        const std::size_t size = tell_state ? sizeof state : 3;
        return ::send(fd_, state, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    }
    Micros accepted_at() const { return accepted_at_; }

    // Reads what the client sent within timeout_ms (returns after the first read that
    // brought anything); false when the client has closed the connection.
    bool read_some(int timeout_ms) {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1) return true;
        unsigned char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_by_client_ = true;
            return false;
        }
        const Micros at = now_us();
        for (ssize_t i = 0; i < n; ++i) take(buf[i], at);
        return true;
    }

    // Reads until `text` is among the data from `from` on, for at most timeout_ms; the offset
    // just past it, or npos.
    std::size_t wait_for(std::string_view text, int timeout_ms, std::size_t from = 0) {
        const Micros until = now_us() + Micros{timeout_ms} * 1000;
        for (;;) {
            if (const auto at = data_.find(text, from); at != std::string::npos)
                return at + text.size();
            const Micros left = until - now_us();
            if (left <= 0 || !read_some(static_cast<int>(left / 1000) + 1)) {
                const auto at = data_.find(text, from);
                return at == std::string::npos ? std::string::npos : at + text.size();
            }
        }
    }

    // Reads until the data is at least `size` bytes long; false after timeout_ms.
    bool wait_for_size(std::size_t size, int timeout_ms) {
        const Micros until = now_us() + Micros{timeout_ms} * 1000;
        while (data_.size() < size) {
            const Micros left = until - now_us();
            if (left <= 0 || !read_some(static_cast<int>(left / 1000) + 1)) break;
        }
        return data_.size() >= size;
    }

    // The caller types: data bytes, FFh doubled.
    bool send(std::string_view bytes) {
        std::string out;
        for (const char c : bytes) {
            out += c;
            if (static_cast<unsigned char>(c) == 255) out += c;
        }
        std::size_t put = 0;
        while (put < out.size()) {
            const ssize_t n = ::send(fd_, out.data() + put, out.size() - put, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) {
                    read_some(1);
                    continue;
                }
                return false;
            }
            put += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Bytes as they are, telnet commands and all (a hostile server's stream); waits until
    // the socket has taken them. False when the client has gone.
    bool send_raw(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // The modem state as the server tells it (80h DCD, 20h DSR, 10h CTS).
    bool send_modem_state(std::uint8_t state) {
        const unsigned char msg[] = {255, 250, 44, 107, state, 255, 240};
        return ::send(fd_, msg, sizeof msg, MSG_NOSIGNAL) == sizeof msg;
    }

    // Closes the connection in order (a FIN), or resets it (an RST, as a server that dies).
    void close_connection(bool reset = false) {
        if (fd_ < 0) return;
        if (reset) {
            const linger l{1, 0};
            setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(fd_);
        fd_ = -1;
    }

    const std::string& data() const { return data_; }
    // The moment the data byte at `index` arrived.
    Micros arrival(std::size_t index) const { return arrivals_.at(index); }
    bool closed_by_client() const { return closed_by_client_; }

private:
    void take(unsigned char b, Micros at) {
        switch (state_) {
            case State::data:
                if (b == 255)
                    state_ = State::iac;
                else
                    put(b, at);
                return;
            case State::iac:
                if (b == 255) {
                    put(b, at);
                    state_ = State::data;
                } else if (b == 250) {
                    sb_.clear();
                    state_ = State::sb;
                } else if (b >= 251) {
                    state_ = State::option;
                } else {
                    state_ = State::data;
                }
                return;
            case State::option: state_ = State::data; return;
            case State::sb:
                if (b == 255)
                    state_ = State::sb_iac;
                else
                    sb_ += static_cast<char>(b);
                return;
            case State::sb_iac:
                if (b == 240) {
                    subnegotiation();
                    state_ = State::data;
                } else {
                    sb_ += static_cast<char>(b);
                    state_ = State::sb;
                }
                return;
        }
    }
    // SET-CONTROL DTR off (44, 5, 9): the modem hangs up.
    void subnegotiation() {
        if (sb_ == std::string("\x2C\x05\x09", 3)) send_modem_state(0x30);
        sb_.clear();
    }
    void put(unsigned char b, Micros at) {
        data_ += static_cast<char>(b);
        arrivals_.push_back(at);
    }

    enum class State { data, iac, option, sb, sb_iac };
    int listen_fd_ = -1;
    int fd_ = -1;
    int port_ = 0;
    State state_ = State::data;
    std::string sb_;  // the subnegotiation being read
    std::string data_;
    std::vector<Micros> arrivals_;
    Micros accepted_at_ = 0;
    bool closed_by_client_ = false;
};

}  // namespace e2e
