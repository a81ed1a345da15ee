#include "tools/modemsim/simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace modemsim {

namespace {

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr std::uint8_t kSb = 250, kSe = 240;
constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;

long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1'000'000;
}

std::string digits_of(const std::string& s) {
    std::string d;
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) d += c;
    return d;
}

// Bytes made readable for the log: printable ASCII as it is, others as \xHH.
std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

struct Simulator::State {
    Script script;
    std::function<void(const std::string&)> log;
    long start_ms = monotonic_ms();
    long connected_ms = 0;
    int listener = -1;
    int conn = -1;

    // Telnet.
    enum class Parse { data, iac, option, sb, sb_iac } parse = Parse::data;
    std::uint8_t verb = 0;
    std::vector<std::uint8_t> sb;
    std::string out;  // to the program, encoded
    bool comport = false;
    std::uint8_t modemstate_mask = 0xFF;
    std::uint8_t last_told = 0;

    // The modem and its lines.
    bool dcd = true, cts = true, dsr = true;
    bool dtr = true, rts = true;
    unsigned rate = 2400;
    bool online = true;
    bool echo = true, verbose = true;
    std::string command;
    std::deque<std::string> pending_results;
    long next_result_ms = 0;

    // The caller.
    std::size_t step = 0;
    long step_due_ms = -1;
    std::string screen;           // everything the caller saw
    std::size_t search_from = 0;  // expect looks from here
    std::string screen_line;      // the line being logged
    bool in_escape = false;
    std::deque<char> typing;
    long next_key_ms = 0;
    std::size_t next_timed = 0;

    void note(const std::string& text) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%8.3f ", (monotonic_ms() - start_ms) / 1000.0);
        log(stamp + text);
    }

    long call_ms() const { return monotonic_ms() - connected_ms; }
    long char_ms() const { return std::max(1L, static_cast<long>((10'000 + rate - 1) / rate)); }

    // ---- Telnet out ----
    void raw(std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) out.push_back(static_cast<char>(b));
    }
    void data(const std::string& bytes) {
        for (char c : bytes) {
            out.push_back(c);
            if (static_cast<std::uint8_t>(c) == kIac) out.push_back(c);
        }
    }
    void comport_reply(std::uint8_t cmd, const std::vector<std::uint8_t>& value) {
        raw({kIac, kSb, kComPort, cmd});
        for (std::uint8_t b : value) {
            out.push_back(static_cast<char>(b));
            if (b == kIac) out.push_back(static_cast<char>(b));
        }
        raw({kIac, kSe});
    }
    std::uint8_t modemstate() const {
        return static_cast<std::uint8_t>((dcd ? 0x80 : 0) | (dsr ? 0x20 : 0) | (cts ? 0x10 : 0));
    }
    void tell_modemstate(bool always) {
        const std::uint8_t now = modemstate();
        std::uint8_t deltas = 0;
        if ((now ^ last_told) & 0x80) deltas |= 0x08;
        if ((now ^ last_told) & 0x20) deltas |= 0x02;
        if ((now ^ last_told) & 0x10) deltas |= 0x01;
        if (!comport || (!always && deltas == 0)) return;
        last_told = now;
        comport_reply(107, {static_cast<std::uint8_t>((now | deltas) & modemstate_mask)});
    }
    void flush() {
        while (conn >= 0 && !out.empty()) {
            const ssize_t n = ::send(conn, out.data(), out.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
                out.clear();
                return;
            }
            out.erase(0, static_cast<std::size_t>(n));
        }
    }

    // ---- Telnet in ----
    void take(std::uint8_t b) {
        switch (parse) {
            case Parse::data:
                if (b == kIac)
                    parse = Parse::iac;
                else
                    from_program(static_cast<char>(b));
                break;
            case Parse::iac:
                if (b == kIac) {
                    from_program(static_cast<char>(b));
                    parse = Parse::data;
                } else if (b >= kWill) {
                    verb = b;
                    parse = Parse::option;
                } else if (b == kSb) {
                    sb.clear();
                    parse = Parse::sb;
                } else {
                    parse = Parse::data;
                }
                break;
            case Parse::option:
                negotiate(verb, b);
                parse = Parse::data;
                break;
            case Parse::sb:
                if (b == kIac)
                    parse = Parse::sb_iac;
                else
                    sb.push_back(b);
                break;
            case Parse::sb_iac:
                if (b == kIac) {
                    sb.push_back(b);
                    parse = Parse::sb;
                } else {
                    if (b == kSe) subnegotiation();
                    parse = Parse::data;
                }
                break;
        }
    }

    // The server greets with DO/WILL for what it wants, so it answers only what it did
    // not ask for, and refuses the rest.
    void negotiate(std::uint8_t v, std::uint8_t option) {
        const bool wanted = option == kComPort || option == kBinary || option == kSuppressGoAhead;
        if (v == kWill) {
            if (option == kComPort && !comport) {
                comport = true;
                tell_modemstate(true);
            }
            if (!wanted) raw({kIac, kDont, option});
        } else if (v == kDo) {
            if (option == kComPort || !wanted) raw({kIac, kWont, option});
        }
    }

    void subnegotiation() {
        if (sb.size() < 2 || sb[0] != kComPort) return;
        const std::uint8_t cmd = sb[1];
        const std::vector<std::uint8_t> value(sb.begin() + 2, sb.end());
        switch (cmd) {
            case 1:
                if (value.size() == 4) {
                    const unsigned r =
                        (value[0] << 24) | (value[1] << 16) | (value[2] << 8) | value[3];
                    if (r != 0) rate = r;
                    note("rate " + std::to_string(rate));
                }
                break;
            case 2:
                if (!value.empty()) note("data bits " + std::to_string(value[0]));
                break;
            case 3:
                if (!value.empty()) note("parity " + std::to_string(value[0]));
                break;
            case 4:
                if (!value.empty()) note("stop bits " + std::to_string(value[0]));
                break;
            case 5:
                if (!value.empty()) set_control(value[0]);
                break;
            case 7:  // a poll of the modem state
                comport_reply(cmd + 100, value);
                tell_modemstate(true);
                return;
            case 11:
                if (!value.empty()) modemstate_mask = value[0];
                comport_reply(cmd + 100, value);
                tell_modemstate(true);
                return;
            default: break;
        }
        comport_reply(cmd + 100, value);
    }

    void set_control(std::uint8_t value) {
        if (value == 8 || value == 9) {
            const bool up = value == 8;
            if (up == dtr) return;
            dtr = up;
            note(up ? "DTR on" : "DTR off");
            if (!up) dtr_dropped();
        } else if (value == 11 || value == 12) {
            const bool up = value == 11;
            if (up != rts) note(up ? "RTS on" : "RTS off");
            rts = up;
        }
    }

    void dtr_dropped() {
        pending_results.clear();
        command.clear();
        if (online) {
            online = false;
            note("modem hangs up: caller off line");
            end_screen_line();
        }
        set_dcd(false);
    }

    void set_dcd(bool up) {
        if (dcd == up) return;
        dcd = up;
        note(up ? "DCD on" : "DCD off");
        tell_modemstate(false);
    }
    void set_cts(bool up) {
        if (cts == up) return;
        cts = up;
        note(up ? "CTS on" : "CTS off");
        tell_modemstate(false);
    }

    // ---- What the program sends ----
    void from_program(char c) {
        if (online)
            to_screen(c);
        else
            to_modem(c);
    }

    // The screen keeps what the caller sees: escape sequences (ANSI colours) are left out,
    // so a prompt is found whatever colours it was drawn in.
    void to_screen(char c) {
        const auto u = static_cast<unsigned char>(c);
        if (in_escape) {
            if (std::isalpha(u)) in_escape = false;
            return;
        }
        if (u == 0x1B) {
            in_escape = true;
            return;
        }
        screen.push_back(c);
        if (u == '\r' || u == '\n') {
            end_screen_line();
        } else if (u >= 32) {
            screen_line.push_back(c);
        }
    }

    void end_screen_line() {
        if (!screen_line.empty()) note("screen: " + shown(screen_line));
        screen_line.clear();
    }

    void to_modem(char c) {
        if (echo) data(std::string(1, c));
        if (c == '\r') {
            run_command();
            command.clear();
        } else if (c == '\b' && !command.empty()) {
            command.pop_back();
        } else if (c != '\n') {
            command.push_back(c);
        }
    }

    void answer(const std::string& text) {
        const bool numeric =
            !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        note("result: " + text);
        if (numeric || !verbose)
            data(text + "\r");
        else
            data("\r\n" + text + "\r\n");
    }

    void run_command() {
        std::string upper;
        for (char c : command)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto at = upper.find("AT");
        if (at == std::string::npos) return;
        note("command: " + shown(command));
        std::string rest = upper.substr(at + 2);
        std::size_t i = 0;
        while (i < rest.size()) {
            const char c = rest[i++];
            auto digit = [&] {
                int v = 0;
                while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])))
                    v = v * 10 + (rest[i++] - '0');
                return v;
            };
            if (c == 'D') {
                dial(rest.substr(i));
                return;
            }
            if (c == 'E')
                echo = digit() != 0;
            else if (c == 'V')
                verbose = digit() != 0;
            else if (c == 'Z') {
                digit();
                echo = verbose = true;
            } else if (c == 'H') {
                note(digit() == 1 ? "off hook" : "on hook");
            } else if (c == '&' && i < rest.size()) {
                ++i;
                digit();
            } else if (c == 'S') {
                digit();
                if (i < rest.size() && (rest[i] == '=' || rest[i] == '?')) {
                    ++i;
                    digit();
                }
            } else if (std::isalpha(static_cast<unsigned char>(c))) {
                digit();
            }
        }
        answer(verbose ? "OK" : "0");
    }

    void dial(const std::string& what) {
        const std::string number = digits_of(what);
        Dial* found = nullptr;
        for (Dial& d : script.dials) {
            if (d.used || !(d.number.empty() || d.number == number)) continue;
            found = &d;
            break;
        }
        note("dial " + number);
        if (found == nullptr) {
            pending_results = {"NO CARRIER"};
        } else {
            // A numbered entry answers once; an entry for any number answers every time.
            if (!found->number.empty()) found->used = true;
            pending_results.assign(found->results.begin(), found->results.end());
        }
        next_result_ms = monotonic_ms() + script.dial_delay_ms;
    }

    void result_due() {
        const std::string result = pending_results.front();
        pending_results.pop_front();
        if (is_connect(result)) {
            set_dcd(true);
            answer(result);
            online = true;
            pending_results.clear();
            note("caller on line");
        } else {
            answer(result);
        }
        next_result_ms = monotonic_ms() + script.dial_delay_ms;
    }

    // ---- The caller ----
    void run_caller() {
        while (step < script.caller.size()) {
            const Step& st = script.caller[step];
            switch (st.kind) {
                case Step::Kind::expect: {
                    const auto at = screen.find(st.text, search_from);
                    if (at == std::string::npos) return;
                    search_from = at + st.text.size();
                    break;
                }
                case Step::Kind::send:
                    if (!online) return;  // the caller types only on line
                    end_screen_line();
                    note("caller types: " + shown(st.text));
                    typing.insert(typing.end(), st.text.begin(), st.text.end());
                    break;
                case Step::Kind::wait:
                    if (step_due_ms < 0) step_due_ms = monotonic_ms() + st.ms;
                    if (monotonic_ms() < step_due_ms) return;
                    step_due_ms = -1;
                    break;
                case Step::Kind::set_line:
                    (st.line == Line::dcd) ? set_dcd(st.up) : set_cts(st.up);
                    break;
                case Step::Kind::hang_up:
                    end_screen_line();
                    note("caller hangs up");
                    online = false;
                    typing.clear();
                    set_dcd(false);
                    break;
            }
            ++step;
        }
    }

    void run_timers() {
        const long now = monotonic_ms();
        while (next_timed < script.timed.size() && call_ms() >= script.timed[next_timed].at_ms) {
            const TimedChange& t = script.timed[next_timed++];
            (t.line == Line::dcd) ? set_dcd(t.up) : set_cts(t.up);
        }
        if (!pending_results.empty() && now >= next_result_ms) result_due();
        while (!typing.empty() && now >= next_key_ms) {
            if (online) data(std::string(1, typing.front()));
            typing.pop_front();
            next_key_ms = now + char_ms();
        }
        run_caller();
    }

    long next_deadline() const {
        long next = monotonic_ms() + 1000;
        if (next_timed < script.timed.size())
            next = std::min(next, connected_ms + script.timed[next_timed].at_ms);
        if (!pending_results.empty()) next = std::min(next, next_result_ms);
        if (!typing.empty()) next = std::min(next, next_key_ms);
        if (step_due_ms >= 0) next = std::min(next, step_due_ms);
        return next;
    }
};

Simulator::Simulator(Script script, std::function<void(const std::string&)> log) : s_(new State) {
    s_->script = std::move(script);
    s_->log = std::move(log);
    std::stable_sort(s_->script.timed.begin(), s_->script.timed.end(),
                     [](const TimedChange& a, const TimedChange& b) { return a.at_ms < b.at_ms; });
}

Simulator::~Simulator() {
    if (s_->listener >= 0) close(s_->listener);
    if (s_->conn >= 0) close(s_->conn);
    delete s_;
}

int Simulator::listen(int port, std::string* error) {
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
        *error = std::string("cannot listen on port ") + std::to_string(port) + ": " +
                 std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    s_->listener = fd;
    return ntohs(a.sin_port);
}

int Simulator::run() {
    State& s = *s_;
    const long give_up = monotonic_ms() + s.script.timeout_s * 1000L;
    while (s.conn < 0) {
        pollfd p{s.listener, POLLIN, 0};
        const long left = give_up - monotonic_ms();
        if (left <= 0) {
            s.note("timeout: no call");
            return 2;
        }
        if (poll(&p, 1, static_cast<int>(std::min(left, 1000L))) > 0)
            s.conn = accept4(s.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    }
    close(s.listener);
    s.listener = -1;
    const int one = 1;
    setsockopt(s.conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    s.connected_ms = monotonic_ms();
    s.note("connected; caller on line");
    s.raw({kIac, kDo, kComPort, kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo,
           kSuppressGoAhead, kIac, kWill, kSuppressGoAhead});
    for (;;) {
        s.run_timers();
        s.flush();
        const long now = monotonic_ms();
        if (now >= give_up) {
            s.end_screen_line();
            s.note("timeout");
            return 2;
        }
        pollfd p{s.conn, static_cast<short>(s.out.empty() ? POLLIN : POLLIN | POLLOUT), 0};
        const long wait = std::max(0L, std::min(s.next_deadline(), give_up) - now);
        if (poll(&p, 1, static_cast<int>(wait)) <= 0) continue;
        std::array<std::uint8_t, 1024> buf;
        const ssize_t n = recv(s.conn, buf.data(), buf.size(), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            s.end_screen_line();
            s.note("connection closed: call over");
            return 0;
        }
        for (ssize_t i = 0; i < n; ++i) s.take(buf[static_cast<std::size_t>(i)]);
    }
}

}  // namespace modemsim
