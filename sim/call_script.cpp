#include "sim/call_script.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace sim {

namespace {

// A text as the script writes it: in double quotes, with the escapes the parser reads.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u == 0x1B) {
            out += "\\e";
        } else if (u < 32 || u >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

CallStep step_of(CallStep::Kind kind, std::string_view text = {}, unsigned ms = 0,
                 StatusLine line = StatusLine::dcd, bool up = false) {
    CallStep step;
    step.kind = kind;
    step.text = text;
    step.ms = ms;
    step.line = line;
    step.up = up;
    return step;
}

const char* on_off(bool up) { return up ? "on" : "off"; }
const char* line_name(StatusLine line) { return line == StatusLine::dcd ? "dcd" : "cts"; }

}  // namespace

std::string digits_of(std::string_view text) {
    std::string d;
    for (const char c : text)
        if (std::isdigit(static_cast<unsigned char>(c))) d += c;
    return d;
}

CallScript& CallScript::dial(std::string_view number, std::vector<std::string> results) {
    dials.push_back({number == "*" ? std::string() : digits_of(number), std::move(results)});
    return *this;
}
CallScript& CallScript::dial_delay(unsigned ms) {
    dial_delay_ms = ms;
    return *this;
}
CallScript& CallScript::result_gap(unsigned ms) {
    result_gap_ms = static_cast<int>(ms);
    return *this;
}
CallScript& CallScript::stored_profile(std::string_view settings) {
    profile = settings;
    return *this;
}
CallScript& CallScript::garbled() {
    modem_garbled = true;
    return *this;
}
CallScript& CallScript::idle() {
    starts_idle = true;
    return *this;
}
CallScript& CallScript::silent() {
    modem_silent = true;
    return *this;
}
CallScript& CallScript::timeout(unsigned seconds) {
    timeout_s = seconds;
    return *this;
}
CallScript& CallScript::dcd_at(unsigned ms, bool up) {
    timed.push_back({ms, StatusLine::dcd, up});
    return *this;
}
CallScript& CallScript::cts_at(unsigned ms, bool up) {
    timed.push_back({ms, StatusLine::cts, up});
    return *this;
}

CallScript& CallScript::expect(std::string_view text) {
    steps.push_back(step_of(CallStep::Kind::expect, text));
    return *this;
}
CallScript& CallScript::send(std::string_view text) {
    steps.push_back(step_of(CallStep::Kind::send, text));
    return *this;
}
CallScript& CallScript::wait(unsigned ms) {
    steps.push_back(step_of(CallStep::Kind::wait, {}, ms));
    return *this;
}
CallScript& CallScript::dcd(bool up) {
    steps.push_back(step_of(CallStep::Kind::set_line, {}, 0, StatusLine::dcd, up));
    return *this;
}
CallScript& CallScript::cts(bool up) {
    steps.push_back(step_of(CallStep::Kind::set_line, {}, 0, StatusLine::cts, up));
    return *this;
}
CallScript& CallScript::wait_dtr(bool up) {
    steps.push_back(step_of(CallStep::Kind::wait_dtr, {}, 0, StatusLine::dcd, up));
    return *this;
}
CallScript& CallScript::hang_up() {
    steps.push_back(step_of(CallStep::Kind::hang_up));
    return *this;
}
CallScript& CallScript::ring() {
    steps.push_back(step_of(CallStep::Kind::ring));
    return *this;
}

std::string describe(const CallStep& step) {
    std::string text;
    switch (step.kind) {
        case CallStep::Kind::expect: text = "expect " + quoted(step.text); break;
        case CallStep::Kind::send: text = "send " + quoted(step.text); break;
        case CallStep::Kind::wait: text = "wait " + std::to_string(step.ms); break;
        case CallStep::Kind::set_line:
            text = std::string(line_name(step.line)) + " " + on_off(step.up);
            break;
        case CallStep::Kind::wait_dtr: text = std::string("wait-dtr ") + on_off(step.up); break;
        case CallStep::Kind::hang_up: text = "hangup"; break;
        case CallStep::Kind::ring: text = "ring"; break;
    }
    if (!step.origin.empty()) text = step.origin + ": " + text;
    return text;
}

}  // namespace sim
