// Reading a call script from text: one statement a line, as tools/modemsim/README.md has it.
#include <cctype>
#include <cstdlib>

#include "sim/call_script.h"

namespace sim {

namespace {

// Splits a line into words; a word in double quotes may hold blanks and the escapes
// \r \n \t \e \\ \" and \xHH. A # outside quotes starts a comment.
bool split(std::string_view line, std::vector<std::string>* words, std::string* error) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        std::string word;
        if (line[i] != '"') {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word += line[i++];
            words->push_back(word);
            continue;
        }
        ++i;
        for (;;) {
            if (i >= line.size()) {
                *error = "unterminated string";
                return false;
            }
            const char c = line[i++];
            if (c == '"') break;
            if (c != '\\') {
                word += c;
                continue;
            }
            if (i >= line.size()) {
                *error = "unterminated string";
                return false;
            }
            const char e = line[i++];
            switch (e) {
                case 'r': word += '\r'; break;
                case 'n': word += '\n'; break;
                case 't': word += '\t'; break;
                case 'e': word += '\x1B'; break;
                case 'x': {
                    const std::string hex(line.substr(i, 2));
                    if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                        !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
                        *error = "\\x needs two hex digits";
                        return false;
                    }
                    word += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
                    i += 2;
                    break;
                }
                default: word += e; break;
            }
        }
        words->push_back(word);
    }
    return true;
}

// A count of milliseconds or seconds: digits only, below a billion.
bool number(const std::string& word, unsigned* value) {
    if (word.empty() || word.size() > 9 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = static_cast<unsigned>(std::strtoul(word.c_str(), nullptr, 10));
    return true;
}

bool on_off(const std::string& word, bool* up) {
    if (word != "on" && word != "off") return false;
    *up = word == "on";
    return true;
}

bool status_line(const std::string& word, StatusLine* line) {
    if (word == "dcd")
        *line = StatusLine::dcd;
    else if (word == "cts")
        *line = StatusLine::cts;
    else
        return false;
    return true;
}

using Words = std::vector<std::string>;

// The modem's statements: what it answers and how. False when the words do not fit.
bool modem_statement(const Words& w, CallScript* s, std::string* error) {
    const std::string& verb = w[0];
    unsigned value = 0;
    bool up = false;
    StatusLine line = StatusLine::dcd;
    if (verb == "dial" && w.size() >= 2) {
        s->dial(w[1], {w.begin() + 2, w.end()});
        return true;
    }
    if (verb == "dial-delay" || verb == "result-gap" || verb == "timeout") {
        if (w.size() != 2 || !number(w[1], &value)) {
            *error = verb + " needs a number";
            return false;
        }
        if (verb == "timeout")
            s->timeout(value);
        else if (verb == "result-gap")
            s->result_gap(value);
        else
            s->dial_delay(value);
        return true;
    }
    if (verb == "profile" && w.size() == 2) {
        s->stored_profile(w[1]);
        return true;
    }
    if (verb == "garbled" && w.size() == 1) {
        s->garbled();
        return true;
    }
    if (verb == "idle" && w.size() == 1) {
        s->idle();
        return true;
    }
    if (verb == "silent" && w.size() == 1) {
        s->silent();
        return true;
    }
    if (verb == "at" && w.size() == 4 && number(w[1], &value) && status_line(w[2], &line) &&
        on_off(w[3], &up)) {
        s->timed.push_back({value, line, up});
        return true;
    }
    return false;
}

// The caller's steps. False when the words do not fit.
bool caller_statement(const Words& w, CallScript* s) {
    const std::string& verb = w[0];
    unsigned value = 0;
    bool up = false;
    if (verb == "expect" && w.size() >= 2) {
        s->expect(w[1]);
        if (w.size() == 2) return true;
        if (w.size() == 4 && w[2] == "send") {
            s->send(w[3]);
            return true;
        }
        if (w.size() == 3 && w[2] == "hangup") {
            s->hang_up();
            return true;
        }
        return false;
    }
    if (verb == "send" && w.size() == 2) {
        s->send(w[1]);
        return true;
    }
    if (verb == "wait" && w.size() == 2 && number(w[1], &value)) {
        s->wait(value);
        return true;
    }
    if ((verb == "dcd" || verb == "cts") && w.size() == 2 && on_off(w[1], &up)) {
        verb == "dcd" ? s->dcd(up) : s->cts(up);
        return true;
    }
    if (verb == "wait-dtr" && w.size() == 2 && on_off(w[1], &up)) {
        s->wait_dtr(up);
        return true;
    }
    if (verb == "hangup" && w.size() == 1) {
        s->hang_up();
        return true;
    }
    if (verb == "ring" && w.size() == 1) {
        s->ring();
        return true;
    }
    return false;
}

// One statement; false with the reason in *error. The steps it adds remember where the
// script has them.
bool statement(const Words& w, const std::string& origin, CallScript* s, std::string* error) {
    const std::size_t first_step = s->steps.size();
    if (!modem_statement(w, s, error) && (!error->empty() || !caller_statement(w, s))) {
        s->steps.resize(first_step);
        if (error->empty()) *error = "cannot read \"" + w[0] + "\" statement";
        return false;
    }
    for (std::size_t i = first_step; i < s->steps.size(); ++i) s->steps[i].origin = origin;
    return true;
}

}  // namespace

bool parse_call_script(std::string_view text, CallScript* script, std::string* error,
                       std::string_view source) {
    int line_number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++line_number;
        std::vector<std::string> words;
        std::string why;
        std::string origin = "line " + std::to_string(line_number);
        if (!source.empty()) origin = std::string(source) + " " + origin;
        if (!split(line, &words, &why) ||
            (!words.empty() && !statement(words, origin, script, &why))) {
            *error = "line " + std::to_string(line_number) + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace sim
