#include "tools/modemsim/replay.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>

#include "pc/line/fd_stream.h"
#include "pc/line/telnet_codec.h"
#include "pc/record/record_format.h"
#include "tools/modemsim/call_end.h"
#include "tools/modemsim/server_parts.h"

namespace modemsim {

using namespace pc::line::telnet;
using pc::Micros;
using pc::line::TelnetCodec;

namespace {

// A tail as the log shows it: its bytes, and the door's line changes in words.
std::string tail_text(const std::vector<int>& tail) {
    std::string bytes, out;
    auto flush = [&] {
        if (bytes.empty()) return;
        out += pc::record::quote(bytes);
        bytes.clear();
    };
    for (const int t : tail) {
        if (t < 256) {
            bytes += static_cast<char>(t);
            continue;
        }
        flush();
        if (!out.empty()) out += ' ';
        switch (t) {
            case token::any_byte: out += "(a withheld byte)"; break;
            case token::dtr_on: out += "DTR on"; break;
            case token::dtr_off: out += "DTR off"; break;
            case token::rts_on: out += "RTS on"; break;
            case token::rts_off: out += "RTS off"; break;
            default: out += "a new rate or frame"; break;
        }
        out += ' ';
    }
    flush();
    return out;
}

}  // namespace

struct Replay::State {
    ReplayPlan plan;
    std::function<void(const std::string&)> log;
    Micros origin = monotonic_us();
    int listener = -1;
    std::string waiting;
    Micros give_up = 0;
    unsigned timeout_s = 0;  // 0: the record's length and two minutes

    pc::line::FdStream* stream = nullptr;
    TelnetCodec codec;
    std::string in;
    pc::line::ModemLines lines;
    ModemStateTeller teller;
    bool closed_by_us = false;

    // The door's tokens as they came, from the first one not yet matched on.
    struct Came {
        int token;
        Micros at;
    };
    std::deque<Came> live;
    std::size_t scan_from = 0;  // in live: earlier starts cannot begin the next tail
    std::size_t next_answer = 0;
    Micros last_trigger = 0;
    struct Due {
        Micros at;
        const Piece* piece;
    };
    std::deque<Due> queue;

    Micros now() const { return monotonic_us() - origin; }

    void note(Micros at, const std::string& text) { log(stamped(at, text)); }

    void tell_modem_state(bool always) {
        if (!plan.plain) teller.tell(codec, lines, always);
    }

    void put_out() {
        if (!codec.output().empty()) {
            stream->write(codec.output());
            codec.clear_output();
        }
    }

    void door_token(int token, Micros at) { live.push_back({token, at}); }

    static bool same(int want, int got) { return want == got || (want == token::any_byte && got < 256); }

    // Where in live the tail has come: the first place that ends with the tail's last token
    // (the last thing the door sent before the answer) and holds the rest of the tail in
    // order, give or take a few bytes: the door's output is not the same to the byte in
    // every run (a clear of its transmit ring drops what has not gone out yet). nullopt
    // while it has not come.
    std::optional<std::size_t> find_tail(const std::vector<int>& tail) {
        const std::size_t m = tail.size();
        const std::size_t misses = m / 4;
        const std::size_t slack = std::max<std::size_t>(2, m / 4);
        for (std::size_t j = scan_from; j < live.size(); ++j) {
            scan_from = j + 1;
            if (!same(tail.back(), live[j].token)) continue;
            // The longest common subsequence of the tail and the window that ends at j.
            const std::size_t w = std::min(j + 1, m + slack);
            const std::size_t from = j + 1 - w;
            std::vector<std::size_t> row(w + 1, 0), prev(w + 1, 0);
            for (std::size_t a = 1; a <= m; ++a) {
                for (std::size_t b = 1; b <= w; ++b)
                    row[b] = same(tail[a - 1], live[from + b - 1].token)
                                 ? prev[b - 1] + 1
                                 : std::max(prev[b], row[b - 1]);
                std::swap(row, prev);
            }
            if (prev[w] + misses >= m) return j;
        }
        return std::nullopt;
    }

    // The answers whose tails have come, their pieces queued in order.
    void match() {
        while (next_answer < plan.answers.size()) {
            const Answer& a = plan.answers[next_answer];
            Micros at = last_trigger;
            if (!a.tail.empty()) {
                const std::optional<std::size_t> end = find_tail(a.tail);
                if (!end) return;
                at = live[*end].at;
                live.erase(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(*end + 1));
                scan_from = 0;
            }
            Micros after = queue.empty() ? 0 : queue.back().at;
            for (const Piece& p : a.pieces) {
                after = std::max(after, at + p.delay_us);
                queue.push_back({after, &p});
            }
            last_trigger = at;
            ++next_answer;
        }
        // Nothing more waits for the door's tokens: what it sends now is no tail's.
        live.clear();
        scan_from = 0;
    }

    void send_data(std::string_view bytes) {
        if (plan.plain)
            stream->write(bytes);
        else
            codec.send_data(bytes);
    }

    void play(Micros at, const Piece& p) {
        note(at, "record line " + std::to_string(p.record_line) + ": " + p.what);
        if (p.is_close) {
            closed_by_us = true;
            return;
        }
        if (p.is_lines) {
            lines = p.lines;
            tell_modem_state(false);
        } else {
            send_data(p.bytes);
        }
        put_out();
    }

    void play_due(Micros at) {
        while (!queue.empty() && queue.front().at <= at && !closed_by_us) {
            const Piece& p = *queue.front().piece;
            queue.pop_front();
            play(at, p);
        }
    }

    void com_port(Micros at, std::uint8_t command, std::string_view value) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(value[i]); };
        switch (command) {
            case kSetControl:
                if (value.empty()) break;
                switch (byte(0)) {
                    case kDtrOn: door_token(token::dtr_on, at); note(at, "door: DTR on"); break;
                    case kDtrOff: door_token(token::dtr_off, at); note(at, "door: DTR off"); break;
                    case kRtsOn: door_token(token::rts_on, at); break;
                    case kRtsOff: door_token(token::rts_off, at); break;
                    default: break;
                }
                break;
            case kSetStopSize: door_token(token::format, at); break;
            case kNotifyModemState: tell_modem_state(true); return;
            case kSetModemStateMask:
                if (!value.empty()) teller.set_mask(byte(0));
                codec.send_com_port(command + kServerOffset, value);
                tell_modem_state(true);
                return;
            default: break;
        }
        codec.send_com_port(command + kServerOffset, value);
    }

    struct Taker : TelnetCodec::Receiver {
        State& state;
        Micros at;
        Taker(State& s, Micros when) : state(s), at(when) {}
        void data(std::string_view bytes) override {
            for (const char c : bytes) state.door_token(static_cast<std::uint8_t>(c), at);
        }
        void option(TelnetCodec::Side side, std::uint8_t code, bool on) override {
            if (on && side == TelnetCodec::Side::remote && code == kComPort)
                state.tell_modem_state(true);
        }
        void com_port(std::uint8_t command, std::string_view value) override {
            state.com_port(at, command, value);
        }
    };

    bool receive() {
        in.clear();
        const bool open = stream->read(&in);
        const Micros at = now();
        if (plan.plain) {
            for (const char c : in) door_token(static_cast<std::uint8_t>(c), at);
        } else {
            Taker taker(*this, at);
            codec.decode(in, taker);
        }
        match();
        put_out();
        return open;
    }

    int wait_for_call() {
        const int conn = accept_call(&listener, [this] { return now(); }, give_up);
        if (conn < 0) {
            note(now(), "timeout: no call");
            waiting = "the door's call";
        }
        return conn;
    }

    void answer_call(pc::line::FdStream* connection) {
        stream = connection;
        lines = plan.initial_lines;
        last_trigger = now();
        note(now(), std::string("connected: replaying COM") + std::to_string(plan.port) +
                        "'s call, " + std::to_string(plan.answers.size()) + " answers" +
                        (plan.plain ? " (a plain TCP port: no RFC 2217)" : ""));
        if (!plan.plain) {
            greet(codec);
            put_out();
        }
        match();  // answers that wait for nothing of the door's
    }

    std::optional<int> serve_round() {
        const Micros at = now();
        play_due(at);
        stream->flush();
        if (closed_by_us) {
            note(at, "the record's server closed the connection: call over");
            return kCallOver;
        }
        if (!stream->is_open()) {
            note(at, "connection lost: call over");
            return kCallOver;
        }
        if (at >= give_up) {
            note(at, "timeout");
            return kTimedOut;
        }
        Micros wait = give_up - at;
        if (!queue.empty()) wait = std::min(wait, std::max<Micros>(0, queue.front().at - at));
        pollfd p{stream->fd(), stream->wait_events(), 0};
        const timespec ts{static_cast<time_t>(wait / 1'000'000),
                          static_cast<long>(wait % 1'000'000) * 1000};
        if (ppoll(&p, 1, &ts, nullptr) <= 0) return std::nullopt;
        stream->flush();
        if (receive()) return std::nullopt;
        note(now(), "connection closed: call over");
        return kCallOver;
    }

    int end_call(int code) {
        if (!queue.empty()) {
            const Piece& p = *queue.front().piece;
            waiting = "record line " + std::to_string(p.record_line) + ": " + p.what +
                      " (on its way)";
        } else if (next_answer < plan.answers.size()) {
            const Answer& a = plan.answers[next_answer];
            waiting = "record line " + std::to_string(a.record_line) +
                      ": waiting for the door to send " + tail_text(a.tail);
        }
        if (!waiting.empty()) {
            note(now(), "the record did not play to its end; waiting at " + waiting);
            if (code == kCallOver) code = kScriptUnfinished;
        }
        stream = nullptr;
        return code;
    }
};

Replay::Replay(ReplayPlan plan, std::function<void(const std::string&)> log)
    : s_(std::make_unique<State>()) {
    s_->plan = std::move(plan);
    s_->log = std::move(log);
}

Replay::~Replay() {
    if (s_->listener >= 0) close(s_->listener);
}

const std::string& Replay::waiting_step() const { return s_->waiting; }

unsigned Replay::timeout_s() const {
    return s_->timeout_s != 0 ? s_->timeout_s
                              : static_cast<unsigned>(s_->plan.record_ms / 1000) + 120;
}

void Replay::set_timeout_s(unsigned seconds) { s_->timeout_s = seconds; }

int Replay::listen(int port, std::string* error) {
    return listen_on_loopback(port, &s_->listener, error);
}

int Replay::run() { return serve_one_call(*s_, timeout_s()); }

}  // namespace modemsim
