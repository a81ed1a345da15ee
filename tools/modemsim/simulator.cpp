#include "tools/modemsim/simulator.h"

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
#include <vector>

#include "pc/line/fd_stream.h"
#include "pc/line/hayes_modem.h"
#include "pc/line/telnet_codec.h"

namespace modemsim {

using namespace pc::line::telnet;
using pc::Micros;
using pc::line::TelnetCodec;

namespace {

Micros monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Micros{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

std::uint8_t state_bits(const pc::line::ModemLines& m) {
    return static_cast<std::uint8_t>((m.dcd ? kStateDcd : 0) | (m.ri ? kStateRi : 0) |
                                     (m.dsr ? kStateDsr : 0) | (m.cts ? kStateCts : 0));
}

}  // namespace

struct Simulator::State {
    pc::line::CallScript script;
    std::function<void(const std::string&)> log;
    Micros origin = monotonic_us();
    int listener = -1;
    std::string waiting;

    // The call.
    pc::line::FdStream* stream = nullptr;
    TelnetCodec codec;
    std::vector<TelnetCodec::Event> events;
    std::string in;
    pc::line::HayesModem* modem = nullptr;
    bool dtr = false, rts = false;
    unsigned rate = 0;
    pc::line::Frame frame;
    std::uint8_t mask = 0xFF;
    std::uint8_t last_told = 0;

    Micros now() const { return monotonic_us() - origin; }

    void note(Micros at, const std::string& text) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%8.3f ", static_cast<double>(at) / 1e6);
        log(stamp + text);
    }

    // The modem lines, when the client speaks COM-PORT-OPTION: on a change, or always.
    void tell_modem_state(bool always) {
        if (!codec.enabled(TelnetCodec::Side::remote, kComPort)) return;
        const std::uint8_t bits = state_bits(modem->lines());
        if (!always && bits == last_told) return;
        const std::uint8_t changed = bits ^ last_told;
        std::uint8_t deltas = 0;
        if (changed & kStateDcd) deltas |= kStateDeltaDcd;
        if (changed & kStateDsr) deltas |= kStateDeltaDsr;
        if (changed & kStateCts) deltas |= kStateDeltaCts;
        if ((changed & kStateRi) && !(bits & kStateRi)) deltas |= kStateTrailingRi;
        last_told = bits;
        const char value = static_cast<char>((bits | deltas) & mask);
        codec.send_com_port(kNotifyModemState + kServerOffset, std::string_view(&value, 1));
    }

    // Moves what the modem has for the program, and the modem state, onto the wire.
    void pump() {
        tell_modem_state(false);
        std::string& out = modem->to_program();
        if (!out.empty()) {
            codec.send_data(out);
            out.clear();
        }
        if (!codec.output().empty()) {
            stream->write(codec.output());
            codec.clear_output();
        }
    }

    void com_port(Micros at, std::uint8_t command, const std::string& value) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(value[i]); };
        switch (command) {
            case kSetBaudRate:
                if (value.size() == 4) {
                    const unsigned r = (unsigned{byte(0)} << 24) | (unsigned{byte(1)} << 16) |
                                       (unsigned{byte(2)} << 8) | byte(3);
                    if (r != 0) rate = r;
                }
                break;
            case kSetDataSize:
                if (!value.empty() && byte(0) >= 5 && byte(0) <= 8) frame.data_bits = byte(0);
                break;
            case kSetParity:
                if (!value.empty() && byte(0) >= 1 && byte(0) <= 5)
                    frame.parity = static_cast<pc::line::Parity>(byte(0) - 1);
                break;
            case kSetStopSize:
                if (!value.empty() && (byte(0) == 1 || byte(0) == 2)) frame.stop_bits = byte(0);
                break;
            case kSetControl:
                if (value.empty()) break;
                if (byte(0) == kDtrOn || byte(0) == kDtrOff) dtr = byte(0) == kDtrOn;
                if (byte(0) == kRtsOn || byte(0) == kRtsOff) rts = byte(0) == kRtsOn;
                modem->set_dtr_rts(at, dtr, rts);
                break;
            case kNotifyModemState:  // a client's poll of the modem state
                tell_modem_state(true);
                return;
            case kSetModemStateMask:
                if (!value.empty()) mask = byte(0);
                codec.send_com_port(command + kServerOffset, value);
                tell_modem_state(true);
                return;
            default: break;
        }
        if (command >= kSetBaudRate && command <= kSetStopSize && rate != 0)
            modem->set_format(at, rate, frame);
        codec.send_com_port(command + kServerOffset, value);
    }

    void take(Micros at, const TelnetCodec::Event& e) {
        using Kind = TelnetCodec::Event::Kind;
        switch (e.kind) {
            case Kind::data:
                for (const char c : e.bytes) modem->from_program(at, static_cast<std::uint8_t>(c));
                break;
            case Kind::option_on:
                if (e.side == TelnetCodec::Side::remote && e.code == kComPort)
                    tell_modem_state(true);
                break;
            case Kind::com_port: com_port(at, e.code, e.bytes); break;
            default: break;
        }
    }

    // Reads what the client sent; false when it has closed the connection.
    bool receive() {
        in.clear();
        const bool open = stream->read(&in);
        const Micros at = now();
        events.clear();
        codec.decode(in, &events);
        for (const TelnetCodec::Event& e : events) take(at, e);
        return open;
    }
};

Simulator::Simulator(pc::line::CallScript script, std::function<void(const std::string&)> log)
    : s_(std::make_unique<State>()) {
    s_->script = std::move(script);
    s_->log = std::move(log);
}

Simulator::~Simulator() {
    if (s_->listener >= 0) close(s_->listener);
}

const std::string& Simulator::waiting_step() const { return s_->waiting; }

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
    const Micros give_up = s.now() + Micros{s.script.timeout_s} * 1'000'000;
    int conn = -1;
    while (conn < 0) {
        const Micros left = give_up - s.now();
        if (left <= 0) {
            s.note(s.now(), "timeout: no call");
            s.waiting = s.script.steps.empty() ? "" : describe(s.script.steps.front());
            return kTimedOut;
        }
        pollfd p{s.listener, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::min<Micros>(left / 1000 + 1, 1000))) > 0)
            conn = accept4(s.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    }
    close(s.listener);
    s.listener = -1;
    const int one = 1;
    setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    pc::line::FdStream stream(conn);
    pc::line::HayesModem modem(s.script,
                               [&s](Micros at, const std::string& text) { s.note(at, text); });
    s.stream = &stream;
    s.modem = &modem;
    s.note(s.now(), "connected");
    s.codec.request(TelnetCodec::Side::remote, kComPort);
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        s.codec.request(TelnetCodec::Side::remote, option);
        s.codec.request(TelnetCodec::Side::local, option);
    }
    modem.start(s.now());

    int code = kCallOver;
    for (;;) {
        const Micros now = s.now();
        modem.advance(now);
        s.pump();
        if (!stream.is_open()) {
            modem.end(now);
            s.note(now, "connection lost: call over");
            break;
        }
        if (now >= give_up) {
            modem.end(now);
            s.note(now, "timeout");
            code = kTimedOut;
            break;
        }
        pollfd p{stream.fd(), stream.wait_events(), 0};
        const Micros wait = std::max<Micros>(0, std::min(modem.next_due(), give_up) - now);
        timespec ts{static_cast<time_t>(wait / 1'000'000),
                    static_cast<long>(wait % 1'000'000) * 1000};
        if (ppoll(&p, 1, &ts, nullptr) <= 0) continue;
        stream.flush();
        const bool open = s.receive();
        s.pump();
        if (!open) {
            modem.end(s.now());
            s.note(s.now(), "connection closed: call over");
            code = kCallOver;
            break;
        }
    }
    if (!modem.script_done()) {
        s.waiting = modem.waiting_step();
        s.note(s.now(), "the script did not run to its end; waiting at " + s.waiting);
        if (code == kCallOver) code = kScriptUnfinished;
    }
    s.modem = nullptr;
    s.stream = nullptr;
    return code;
}

}  // namespace modemsim
