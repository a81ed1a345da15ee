#include "sim/hayes_modem.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace sim {

namespace {

// A modem keeps a command line of about this many characters; an overlong line keeps its
// end.
constexpr std::size_t kCommandMax = 255;

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The number a result word is sent as under ATV0; -1 for a word without one.
int result_number(std::string_view word) {
    static constexpr std::pair<std::string_view, int> kCodes[] = {
        {"OK", 0},           {"CONNECT", 1},       {"RING", 2},        {"NO CARRIER", 3},
        {"ERROR", 4},        {"CONNECT 1200", 5},  {"NO DIALTONE", 6}, {"BUSY", 7},
        {"NO ANSWER", 8},    {"CONNECT 2400", 10}, {"RINGING", 11},    {"VOICE", 12},
        {"CONNECT 9600", 13}};
    for (const auto& [text, number] : kCodes)
        if (text == word) return number;
    return -1;
}

// A byte as it reaches a port set to another rate or frame than the modem's: another byte.
char garbled(char byte) {
    return static_cast<char>((static_cast<unsigned>(static_cast<unsigned char>(byte)) * 7 + 0x31) &
                             0xFF);
}

std::string frame_text(const Frame& f) {
    static constexpr char kParity[] = {'N', 'O', 'E', 'M', 'S'};
    return std::to_string(f.data_bits) + kParity[static_cast<int>(f.parity)] +
           std::to_string(f.stop_bits);
}

}  // namespace

bool is_connect_result(std::string_view result) {
    if (result.substr(0, 7) == "CONNECT") return true;
    static constexpr std::string_view kCodes[] = {"1", "5", "10", "13", "18", "20", "21", "25"};
    return std::find(std::begin(kCodes), std::end(kCodes), result) != std::end(kCodes);
}

HayesModem::HayesModem(CallScript script, Log log, bool log_screen)
    : script_(std::move(script)),
      log_(std::move(log)),
      log_screen_(log_screen),
      dial_used_(script_.dials.size(), false) {
    std::stable_sort(script_.timed.begin(), script_.timed.end(),
                     [](const TimedChange& a, const TimedChange& b) { return a.at_ms < b.at_ms; });
    restore_profile(0);
}

ModemLines HayesModem::lines() const {
    ModemLines shown = lines_;
    if (carrier_always_) shown.dcd = true;
    return shown;
}

// The factory's settings, then the stored profile's.
void HayesModem::restore_profile(Micros now) {
    echo_ = verbose_ = dtr_hangs_up_ = true;
    carrier_always_ = false;
    std::string upper;
    for (const char c : script_.profile)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string dial;
    bool dials = false;
    take_settings(now, upper, &dial, &dials);
    info_.clear();
    stored_ = settings_text();
}

std::string HayesModem::settings_text() const {
    return std::string(echo_ ? "E1" : "E0") + (verbose_ ? " V1" : " V0") +
           (carrier_always_ ? " &C0" : " &C1") + (dtr_hangs_up_ ? " &D2" : " &D0");
}

void HayesModem::send_from_modem(std::string_view bytes) {
    if (!script_.modem_garbled) {
        out_.append(bytes);
        return;
    }
    for (const char c : bytes) out_.push_back(garbled(c));
}

void HayesModem::note(Micros at, const std::string& text) {
    if (log_) log_(at, text);
}

void HayesModem::start(Micros now) {
    start_ = now;
    if (script_.starts_idle) {
        online_ = false;
        lines_.dcd = false;
        note(now, "no caller on line: the modem waits for commands");
    } else {
        note(now, "caller on line");
    }
    advance(now);
}

void HayesModem::end(Micros now) { end_screen_line(now); }

Micros HayesModem::char_time() const {
    const Micros rate = rate_ == 0 ? 2400 : rate_;
    const Micros bits =
        1 + frame_.data_bits + (frame_.parity == Parity::none ? 0 : 1) + frame_.stop_bits;
    return (bits * 1'000'000 + rate / 2) / rate;
}

bool HayesModem::script_done() const {
    const std::size_t steps = script_.steps.size();
    if (step_ >= steps) return true;
    const CallStep& last = script_.steps[step_];
    return step_ + 1 == steps && last.kind == CallStep::Kind::send && step_started_ &&
           typed_ == last.text.size();
}

std::string HayesModem::waiting_step() const {
    return script_done() ? std::string() : describe(script_.steps[step_]);
}

// ---- The modem lines ----

void HayesModem::move_line(Micros now, bool ModemLines::*line, const char* name, bool up) {
    if (lines_.*line == up) return;
    lines_.*line = up;
    note(now, std::string(name) + (up ? " on" : " off"));
}
void HayesModem::set_dcd(Micros now, bool up) { move_line(now, &ModemLines::dcd, "DCD", up); }
void HayesModem::set_cts(Micros now, bool up) { move_line(now, &ModemLines::cts, "CTS", up); }
void HayesModem::set_dsr(Micros now, bool up) { move_line(now, &ModemLines::dsr, "DSR", up); }
void HayesModem::set_ri(Micros now, bool on) { move_line(now, &ModemLines::ri, "RI", on); }

// ---- The program's side ----

void HayesModem::set_dtr_rts(Micros now, bool dtr, bool rts) {
    if (rts != rts_) note(now, rts ? "RTS on" : "RTS off");
    rts_ = rts;
    if (dtr != dtr_) {
        note(now, dtr ? "DTR on" : "DTR off");
        dtr_ = dtr;
        if (!dtr && dtr_hangs_up_) hang_up(now, "modem hangs up: caller off line");
        if (!dtr && !dtr_hangs_up_) note(now, "modem ignores DTR (AT&D0)");
    }
    run_caller(now);
}

void HayesModem::set_format(Micros now, unsigned rate, const Frame& frame) {
    if (rate == rate_ && frame == frame_) return;
    rate_ = rate;
    frame_ = frame;
    note(now, "rate " + std::to_string(rate) + " " + frame_text(frame));
}

void HayesModem::from_program(Micros now, std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    if (!online_) {
        command_byte(now, c);
        return;
    }
    if (screen_.take(c) && log_screen_) note(now, "screen: " + screen_.end_line());
    run_caller(now);
}

void HayesModem::end_screen_line(Micros now) {
    if (screen_.line_empty()) return;
    const std::string line = screen_.end_line();
    if (log_screen_) note(now, "screen: " + line);
}

// The modem hangs up, or the caller does: the caller is off line, a dial in progress ends,
// DCD drops and the modem takes commands.
void HayesModem::hang_up(Micros now, const char* why) {
    results_.clear();
    next_result_at_ = kNever;
    command_.clear();
    if (online_) {
        end_screen_line(now);
        online_ = false;
        if (why != nullptr) note(now, why);
    }
    set_dcd(now, false);
}

void HayesModem::caller_hangs_up(Micros now) {
    end_screen_line(now);
    note(now, "caller hangs up");
    hang_up(now, nullptr);
}

// ---- Commands ----

void HayesModem::command_byte(Micros now, char c) {
    if (echo_ && !script_.modem_silent) send_from_modem(std::string_view(&c, 1));
    if (c == '\r') {
        run_command(now);
        command_.clear();
    } else if (c == '\b') {
        if (!command_.empty()) command_.pop_back();
    } else if (c != '\n') {
        command_.push_back(c);
        if (command_.size() > kCommandMax) command_.erase(0, command_.size() - kCommandMax);
    }
}

void HayesModem::run_command(Micros now) {
    std::string upper;
    for (const char c : command_)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto at = upper.find("AT");
    if (at == std::string::npos) return;
    note(now, "command: " + shown_bytes(command_));
    if (script_.modem_silent) return;
    std::string number;
    bool dials = false;
    info_.clear();
    take_settings(now, upper.substr(at + 2), &number, &dials);
    // Information text (ATI, AT&V) comes before the result, a line each.
    if (!info_.empty()) {
        std::string text;
        for (const std::string& line : info_) text += "\r\n" + line;
        send_from_modem(text + "\r\n");
        info_.clear();
    }
    if (dials)
        dial(now, number);
    else
        answer(now, "OK");
}

void HayesModem::take_settings(Micros now, const std::string& rest, std::string* dial,
                               bool* dials) {
    std::size_t i = 0;
    auto number = [&] {  // the digits after a letter; a long run of them saturates
        int v = 0;
        while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])))
            v = std::min(v * 10 + (rest[i++] - '0'), 99'999);
        return v;
    };
    while (i < rest.size()) {
        const char c = rest[i++];
        if (c == 'D') {
            *dials = true;
            *dial = rest.substr(i);
            return;
        }
        if (c == 'E') {
            echo_ = number() != 0;
        } else if (c == 'V') {
            verbose_ = number() != 0;
        } else if (c == 'Z') {
            number();
            restore_profile(now);
        } else if (c == 'H') {
            note(now, number() == 1 ? "off hook" : "on hook");
        } else if (c == 'I') {
            number();
            info_.push_back(std::string(kIdentification));
        } else if (c == '&' && i < rest.size()) {
            const char setting = rest[i++];
            const int value = number();
            if (setting == 'D') dtr_hangs_up_ = value >= 2;
            if (setting == 'C') carrier_always_ = value == 0;
            if (setting == 'V') {
                info_.push_back("ACTIVE PROFILE:");
                info_.push_back(settings_text());
                info_.push_back("");
                info_.push_back("STORED PROFILE 0:");
                info_.push_back(stored_);
            }
        } else if (c == 'S') {
            number();
            if (i < rest.size() && (rest[i] == '=' || rest[i] == '?')) {
                ++i;
                number();
            }
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            number();
        }
    }
}

// A numbered entry answers once; an entry for any number answers every time.
void HayesModem::dial(Micros now, const std::string& what) {
    const std::string number = digits_of(what);
    note(now, "dial " + number);
    int found = -1;
    for (std::size_t i = 0; i < script_.dials.size() && found < 0; ++i)
        if (!dial_used_[i] && !script_.dials[i].number.empty() && script_.dials[i].number == number)
            found = static_cast<int>(i);
    for (std::size_t i = 0; i < script_.dials.size() && found < 0; ++i)
        if (script_.dials[i].number.empty()) found = static_cast<int>(i);
    if (found < 0) {
        results_ = {"NO CARRIER"};
    } else {
        const DialEntry& entry = script_.dials[static_cast<std::size_t>(found)];
        if (!entry.number.empty()) dial_used_[static_cast<std::size_t>(found)] = true;
        results_.assign(entry.results.begin(), entry.results.end());
    }
    next_result_at_ = results_.empty() ? kNever : now + Micros{script_.dial_delay_ms} * 1000;
}

void HayesModem::result_due(Micros now) {
    const std::string result = results_.front();
    results_.pop_front();
    const unsigned gap_ms = script_.result_gap_ms < 0
                                ? script_.dial_delay_ms
                                : static_cast<unsigned>(script_.result_gap_ms);
    next_result_at_ += Micros{gap_ms} * 1000;
    if (is_connect_result(result)) {
        results_.clear();
        set_dcd(now, true);
        answer(now, result);
        online_ = true;
        note(now, "caller on line");
    } else {
        answer(now, result);
    }
    if (results_.empty()) next_result_at_ = kNever;
}

void HayesModem::answer(Micros now, const std::string& result) {
    std::string sent = result;
    bool number = all_digits(result);
    if (!number && !verbose_) {
        if (const int code = result_number(result); code >= 0) {
            sent = std::to_string(code);
            number = true;
        }
    }
    send_from_modem(number ? sent + "\r" : "\r\n" + sent + "\r\n");
    note(now, "result: " + sent);
}

// ---- Time and the caller ----

void HayesModem::advance(Micros now) {
    while (next_timed_ < script_.timed.size() &&
           start_ + Micros{script_.timed[next_timed_].at_ms} * 1000 <= now) {
        const TimedChange& t = script_.timed[next_timed_++];
        t.line == StatusLine::dcd ? set_dcd(now, t.up) : set_cts(now, t.up);
    }
    while (!results_.empty() && now >= next_result_at_) result_due(now);
    run_caller(now);
}

Micros HayesModem::next_due() const {
    Micros due = next_result_at_;
    if (next_timed_ < script_.timed.size())
        due = std::min(due, start_ + Micros{script_.timed[next_timed_].at_ms} * 1000);
    if (step_ < script_.steps.size() && step_started_) {
        const CallStep::Kind kind = script_.steps[step_].kind;
        if (kind == CallStep::Kind::send || kind == CallStep::Kind::wait ||
            kind == CallStep::Kind::ring)
            due = std::min(due, step_due_);
    }
    return due;
}

// Runs the caller's steps until one has to wait: for a text on the screen, for the time, for
// the line to come back, for DTR.
void HayesModem::run_caller(Micros now) {
    using Kind = CallStep::Kind;
    while (step_ < script_.steps.size()) {
        const CallStep& step = script_.steps[step_];
        switch (step.kind) {
            case Kind::expect:
                if (!screen_.find(step.text)) return;
                break;
            case Kind::send: {
                if (!step_started_) {
                    if (!online_) return;  // the caller types only on line
                    step_started_ = true;
                    typed_ = 0;
                    step_due_ = now;
                    end_screen_line(now);
                    note(now, "caller types: " + shown_bytes(step.text));
                }
                // One character per character time; a late call catches up by one
                // character, never by a burst. Characters typed off line are lost.
                const Micros ct = char_time();
                while (typed_ < step.text.size() && now >= step_due_) {
                    if (online_) out_.push_back(step.text[typed_]);
                    ++typed_;
                    step_due_ = (now - step_due_ < ct ? step_due_ : now) + ct;
                }
                if (typed_ < step.text.size() || now < step_due_) return;
                break;
            }
            case Kind::wait:
                if (!step_started_) {
                    step_started_ = true;
                    step_due_ = now + Micros{step.ms} * 1000;
                }
                if (now < step_due_) return;
                break;
            case Kind::set_line:
                step.line == StatusLine::dcd ? set_dcd(now, step.up) : set_cts(now, step.up);
                break;
            case Kind::wait_dtr:
                if (dtr_ != step.up) return;
                break;
            case Kind::hang_up: caller_hangs_up(now); break;
            case Kind::ring:
                if (!step_started_) {
                    step_started_ = true;
                    step_due_ = now + kRingUs;
                    set_ri(now, true);
                    if (!online_ && !script_.modem_silent) answer(now, "RING");
                }
                if (now < step_due_) return;
                set_ri(now, false);
                break;
        }
        ++step_;
        step_started_ = false;
    }
}

}  // namespace sim
