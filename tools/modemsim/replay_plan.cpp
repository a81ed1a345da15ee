#include "tools/modemsim/replay_plan.h"

#include <algorithm>
#include <map>

#include "pc/line/telnet_codec.h"

namespace modemsim {

using pc::Micros;
using pc::record::Event;
namespace kind = pc::record::kind;

namespace {

constexpr std::uint8_t kIac = pc::line::telnet::kIac;

// A data byte as it travels on a plain port that the door's telnet codec reads: FFh doubled.
std::string on_the_wire(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        out += c;
        if (static_cast<std::uint8_t>(c) == kIac) out += c;
    }
    return out;
}

// The record's port: the first one the door's bytes went through, else the first opened.
int record_port(const pc::record::Record& record) {
    int first_open = 0;
    for (const Event& e : record.events) {
        if (e.is_data() && e.port() != 0) return e.port();
        if (first_open == 0 && e.kind == kind::open) first_open = e.port();
    }
    return first_open;
}

bool server_agreed(const pc::record::Record& record, int port) {
    for (const Event& e : record.events) {
        if (e.port() != port || e.kind != kind::telnet_received) continue;
        const auto c = pc::record::parse_telnet_words(e.args);
        if (c && c->verb == pc::line::telnet::kDo && c->option == pc::line::telnet::kComPort)
            return true;
    }
    return false;
}

std::optional<pc::line::ModemLines> lines_of(std::string_view args) {
    pc::line::ModemLines m;
    std::size_t at = 0;
    while (at < args.size()) {
        const std::size_t end = std::min(args.find(' ', at), args.size());
        const std::string_view w = args.substr(at, end - at);
        if (w == "DCD") m.dcd = true;
        else if (w == "CTS") m.cts = true;
        else if (w == "DSR") m.dsr = true;
        else if (w == "RI") m.ri = true;
        else if (w != "none" && !w.empty()) return std::nullopt;
        at = end + 1;
    }
    return m;
}

// Builds the plan event by event.
class Builder {
public:
    Builder(const pc::record::Record& record, std::string right, std::string* error)
        : record_(record), right_(std::move(right)), error_(error) {}

    std::optional<ReplayPlan> build() {
        plan_.port = record_port(record_);
        if (plan_.port == 0) {
            *error_ = "the record has no port's line in it";
            return std::nullopt;
        }
        for (const Event& e : record_.events) {
            if (e.port() == plan_.port && e.kind == kind::open)
                plan_.plain = e.args.rfind("rfc2217:", 0) == 0 &&
                              !server_agreed(record_, plan_.port);
            plan_.record_ms = std::max(plan_.record_ms, e.real_ms);
        }
        for (const Event& e : record_.events)
            if (!take(e)) return std::nullopt;
        // Keys after the last outcome were never judged: not typed.
        drop_attempt();
        return std::move(plan_);
    }

private:
    bool take(const Event& e) {
        if (e.port() == 0) return door_step(e);
        if (e.port() != plan_.port) return true;
        if (e.kind == kind::lines) {
            if (const auto m = lines_of(e.args)) lines_ = plan_.initial_lines = *m;
            return true;
        }
        if (plan_.plain) return plain_event(e);
        if (e.kind == kind::sent) return door_tokens(e, [&](std::vector<int>* t) {
            append_tokens(t, e.bytes, &e.hidden);
        });
        if (e.kind == kind::dtr || e.kind == kind::rts) {
            const bool on = e.args == "on";
            const int token = e.kind == kind::dtr ? (on ? token::dtr_on : token::dtr_off) : (on ? token::rts_on : token::rts_off);
            return door_tokens(e, [&](std::vector<int>* t) { t->push_back(token); });
        }
        if (e.kind == kind::format)
            return door_tokens(e, [&](std::vector<int>* t) { t->push_back(token::format); });
        if (e.kind == kind::received) return received(e);
        for (std::size_t i = 0; i < 4; ++i) {
            if (e.kind != pc::record::kModemLineWords[i]) continue;
            bool pc::line::ModemLines::*line[] = {&pc::line::ModemLines::dcd,
                                                 &pc::line::ModemLines::cts,
                                                 &pc::line::ModemLines::dsr,
                                                 &pc::line::ModemLines::ri};
            lines_.*line[i] = e.args == "on";
            Piece p;
            p.is_lines = true;
            p.lines = lines_;
            p.what = e.kind + " " + e.args;
            far_end(e, std::move(p));
            return true;
        }
        if (e.kind == kind::trouble && e.args.find("closed the connection") != std::string::npos) {
            Piece p;
            p.is_close = true;
            p.what = "the connection closes";
            far_end(e, std::move(p));
        }
        return true;
    }

    // A plain port: the door's telnet commands and bytes are its tokens; the server's come
    // back as they came.
    bool plain_event(const Event& e) {
        std::string bytes;
        if (e.kind == kind::telnet_sent || e.kind == kind::telnet_received) {
            const auto c = pc::record::parse_telnet_words(e.args);
            if (!c) {
                *error_ = "line " + std::to_string(e.line) + ": a telnet command the replay cannot read";
                return false;
            }
            bytes = pc::record::telnet_bytes(*c);
        } else if (e.is_data()) {
            bytes = on_the_wire(e.bytes);
        } else {
            return true;
        }
        if (e.kind == kind::telnet_sent || e.kind == kind::sent)
            return door_tokens(e, [&](std::vector<int>* t) { append_tokens(t, bytes); });
        Piece p;
        p.bytes = bytes;
        p.what = e.kind + " " + (e.is_data() ? pc::record::quote(e.bytes, &e.hidden) : e.args);
        far_end(e, std::move(p));
        return true;
    }

    template <typename Add>
    bool door_tokens(const Event& e, Add add) {
        add(&pending_);
        last_door_ms_ = e.real_ms;
        door_since_answer_ = true;
        return true;
    }

    // A piece of the far end's: into the answer that is open, or a new one after the door's
    // tokens since the last.
    void far_end(const Event& e, Piece p) {
        if (door_since_answer_ || plan_.answers.empty()) {
            Answer a;
            const std::size_t from = pending_.size() > kTailTokens ? pending_.size() - kTailTokens : 0;
            a.tail.assign(pending_.begin() + static_cast<std::ptrdiff_t>(from), pending_.end());
            a.record_line = e.line;
            // The delays count from the door's last token; an answer with none to wait for
            // keeps the one before's (the first counts from the line's opening).
            if (!a.tail.empty())
                anchor_ms_ = last_door_ms_;
            else if (plan_.answers.empty())
                anchor_ms_ = open_ms();
            plan_.answers.push_back(std::move(a));
            pending_.clear();
            door_since_answer_ = false;
        }
        p.delay_us = std::max<Micros>(0, (e.real_ms - anchor_ms_) * 1000);
        p.record_line = e.line;
        plan_.answers.back().pieces.push_back(std::move(p));
    }

    std::int64_t open_ms() const {
        for (const Event& e : record_.events)
            if (e.port() == plan_.port && e.kind == kind::open) return e.real_ms;
        return 0;
    }

    bool received(const Event& e) {
        // The bytes of one line of the record: the plain ones as they came, the withheld ones
        // as keys of the password attempt.
        std::string plain;
        for (std::size_t i = 0; i < e.bytes.size(); ++i) {
            if (!e.hidden[i]) {
                plain += e.bytes[i];
                continue;
            }
            if (!plain.empty()) {
                plain_piece(e, plain);
                plain.clear();
            }
            key(e);
        }
        if (!plain.empty()) plain_piece(e, plain);
        return true;
    }

    void plain_piece(const Event& e, const std::string& bytes) {
        Piece p;
        p.bytes = bytes;
        p.what = "rx " + pc::record::quote(bytes);
        far_end(e, std::move(p));
    }

    // A withheld key: the first of an attempt holds the attempt's place; the others only
    // keep the door's echo of them out of the tails.
    void key(const Event& e) {
        if (!attempt_) {
            Piece p;
            p.what = "the password";
            far_end(e, std::move(p));
            attempt_ = Attempt{plan_.answers.size() - 1, plan_.answers.back().pieces.size() - 1,
                               e.real_ms, e.real_ms, 0};
        }
        ++attempt_->keys;
        attempt_->last_ms = e.real_ms;
        pending_.clear();
        door_since_answer_ = false;
    }

    // The keys' place given what they were: the password and CR at the caller's pace, or
    // the one key that ended a page pause.
    void type_keys(const std::string& text, const std::string& what) {
        Answer& a = plan_.answers[attempt_->answer];
        const Piece place = a.pieces[attempt_->piece];
        const Micros gap =
            attempt_->keys > 1
                ? (attempt_->last_ms - attempt_->first_ms) * 1000 / (attempt_->keys - 1)
                : 10'000;
        std::vector<Piece> typed;
        for (std::size_t i = 0; i < text.size(); ++i) {
            Piece p = place;
            p.bytes = text.substr(i, 1);
            p.delay_us = place.delay_us + static_cast<Micros>(i) * gap;
            p.what = what;
            typed.push_back(std::move(p));
        }
        a.pieces.erase(a.pieces.begin() + static_cast<std::ptrdiff_t>(attempt_->piece));
        a.pieces.insert(a.pieces.begin() + static_cast<std::ptrdiff_t>(attempt_->piece),
                        typed.begin(), typed.end());
        attempt_.reset();
    }

    // An attempt's keys that are not typed (cleared away, or never judged). An answer left
    // with nothing to send gives its tail back to the tokens the next one waits for.
    void drop_attempt() {
        if (!attempt_) return;
        Answer& a = plan_.answers[attempt_->answer];
        a.pieces.erase(a.pieces.begin() + static_cast<std::ptrdiff_t>(attempt_->piece));
        if (a.pieces.empty() && attempt_->answer + 1 == plan_.answers.size()) {
            pending_.insert(pending_.begin(), a.tail.begin(), a.tail.end());
            plan_.answers.pop_back();
            door_since_answer_ = !pending_.empty();
        }
        attempt_.reset();
    }

    std::string wrong() const {
        std::string upper_right;
        for (const char c : right_)
            upper_right += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        return upper_right == kWrongPassword ? "NOTTHEPASSWORD" : std::string(kWrongPassword);
    }

    bool door_step(const Event& e) {
        if (e.kind == "clear-rx") {
            drop_attempt();  // the keys so far were cleared away unread
        } else if (e.kind == "page-pause") {
            // A withheld key ended the pause: any key does, a blank is typed.
            if (attempt_) type_keys(" ", "the key that ends a page pause (a blank)");
        } else if (e.kind == "password") {
            const bool right = e.args == "right";
            if (!attempt_) {
                *error_ = "line " + std::to_string(e.line) +
                          ": a password attempt without the caller's keys before it";
                return false;
            }
            if (right && right_.empty()) {
                *error_ = "line " + std::to_string(e.line) +
                          ": the caller's password matched here; the replay needs it "
                          "(--password-file FILE)";
                return false;
            }
            type_keys((right ? right_ : wrong()) + "\r",
                      std::string("a key of the ") + (right ? "right" : "wrong") + " password");
            // The door's echo of the last keys is no part of the next answer's tail.
            pending_.clear();
            door_since_answer_ = true;
        }
        return true;
    }

    struct Attempt {
        std::size_t answer;
        std::size_t piece;
        std::int64_t first_ms;
        std::int64_t last_ms;
        int keys;
    };

    const pc::record::Record& record_;
    std::string right_;
    std::string* error_;
    ReplayPlan plan_;
    pc::line::ModemLines lines_;
    std::vector<int> pending_;
    std::int64_t last_door_ms_ = 0;
    std::int64_t anchor_ms_ = 0;
    bool door_since_answer_ = false;
    std::optional<Attempt> attempt_;
};

}  // namespace

void append_tokens(std::vector<int>* tokens, std::string_view bytes,
                   const std::vector<bool>* hidden) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool withheld = hidden != nullptr && i < hidden->size() && (*hidden)[i];
        tokens->push_back(withheld ? token::any_byte : static_cast<std::uint8_t>(bytes[i]));
    }
}

std::optional<ReplayPlan> make_replay_plan(const pc::record::Record& record,
                                           const std::string& right_password,
                                           std::string* error) {
    return Builder(record, right_password, error).build();
}

}  // namespace modemsim
