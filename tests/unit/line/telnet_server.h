// A small network serial port server for the rfc2217 line's tests: it accepts one client,
// greets it, answers one trigger and records everything the client sends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "pc/scheduler/scheduler.h"

namespace telnet_server {

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}
// A COM-PORT-OPTION subnegotiation: IAC SB 44 cmd value IAC SE.
inline std::string command(int cmd, std::initializer_list<int> value) {
    return bytes({255, 250, 44, cmd}) + bytes(value) + bytes({255, 240});
}
inline std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// Accepts one client and greets it with `greeting`; once the client has sent `trigger`
// (when there is one), sends `reply`; records what the client sends.
class Server {
public:
    explicit Server(std::string greeting, std::string trigger = "", std::string reply = "") {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 1);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, greeting, trigger, reply] {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            conn_ = fd;  // before the greeting: a test may hang up as soon as it is read
            ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            bool replied = trigger.empty();
            char buf[256];
            for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
                std::lock_guard lock(mutex_);
                received_.append(buf, static_cast<std::size_t>(n));
                if (!replied && received_.find(trigger) != std::string::npos) {
                    replied = true;
                    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
            }
        });
    }
    ~Server() {
        hang_up();
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    std::string address() const { return "rfc2217:127.0.0.1:" + std::to_string(port_); }
    void send(const std::string& data) { ::send(conn_, data.data(), data.size(), MSG_NOSIGNAL); }
    // Sends all of data, waiting for room as long as it takes, unless `stop` is requested
    // first (a flood from a thread of the test's own ends when the test's reading has);
    // false then, or when the client has gone.
    bool send_unless(std::string_view data, const std::stop_token& stop) {
        while (!data.empty()) {
            if (stop.stop_requested()) return false;
            const ssize_t n = ::send(conn_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                data.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd room{conn_, POLLOUT, 0};
                poll(&room, 1, 10);
            } else {
                return false;
            }
        }
        return true;
    }
    void hang_up() {
        if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
    }
    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Waits (giving the machine time) until the client has sent `what` n times.
    bool saw(const std::string& what, std::size_t n = 1) {
        for (int i = 0; i < 2000; ++i) {
            if (count(received(), what) >= n) return true;
            pc::delay_ms(1);
        }
        return false;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> conn_{-1};
    std::thread thread_;
    std::mutex mutex_;
    std::string received_;
};

}  // namespace telnet_server
