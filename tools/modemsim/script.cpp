/*
 * Reads a script text, one statement per line, and fills the Script the caller hands in. Each line
 * is cut into words, and the first word picks the statement; the others become a dial entry, a
 * timed line change, a number setting or steps appended to one caller list in the order written.
 * Parsing stops at the first line that cannot be read. The helpers give only the reason and
 * parse_script puts the line number before it; what was added up to then stays in the Script.
 */
#include "tools/modemsim/script.h"

#include <cctype>
#include <cstdlib>
#include <set>

namespace modemsim {

namespace {

// Splits a line into words; a word in double quotes may hold blanks and the escapes
// \r \n \t \\ \" and \xHH. A # outside quotes starts a comment.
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
            // An unquoted word runs to the next blank, so a # or a quote inside it is an ordinary
            // character: a#b is one word.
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
            // The closing quote ends the word even with no blank after it: "ab"cd gives the two
            // words ab and cd. An empty pair of quotes still gives a word, an empty one.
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
                    // At the end of the line substr returns fewer than two characters, so the size
                    // is tested before hex[1] is read. \x41 gives the byte 65, and i then moves
                    // past both digits.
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
                // Backslash and quote come through here, as does any other character without a
                // case of its own: \q gives q.
                default: word += e; break;
            }
        }
        words->push_back(word);
    }
    return true;
}

// Takes digits only, so an empty word, a sign or a decimal point is refused, and *value is then
// left as it was.
bool number(const std::string& word, int* value) {
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::atoi(word.c_str());
    return true;
}

// The line's name and on/off must be the last two words, starting at index at: 2 for an "at"
// statement of four words, 0 for a bare "dcd on". *line may already be set when the state word is
// refused, so use the outputs only on true.
bool line_change(const std::vector<std::string>& w, std::size_t at, Line* line, bool* up) {
    if (w.size() != at + 2) return false;
    if (w[at] == "dcd")
        *line = Line::dcd;
    else if (w[at] == "cts")
        *line = Line::cts;
    else
        return false;
    if (w[at + 1] != "on" && w[at + 1] != "off") return false;
    *up = w[at + 1] == "on";
    return true;
}

// Drops punctuation, so 555-1234 is kept as 5551234.
std::string digits_of(const std::string& s) {
    std::string d;
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) d += c;
    return d;
}

// One statement; false with the reason in *error.
bool statement(const std::vector<std::string>& w, Script* s, std::string* error) {
    // Needs at least one word; parse_script skips blank and comment lines before calling.
    const std::string& verb = w[0];
    Step step{};
    if (verb == "dial" && w.size() >= 3) {
        Dial d;
        // A * is stored as an empty number.
        d.number = w[1] == "*" ? std::string() : digits_of(w[1]);
        d.results.assign(w.begin() + 2, w.end());
        s->dials.push_back(d);
        return true;
    }
    // Both settings share one path, and a later statement replaces the value of an earlier one.
    if ((verb == "dial-delay" || verb == "timeout") && w.size() == 2) {
        int v = 0;
        if (!number(w[1], &v)) {
            *error = verb + " needs a number";
            return false;
        }
        (verb == "timeout" ? s->timeout_s : s->dial_delay_ms) = v;
        return true;
    }
    if (verb == "at" && w.size() == 4) {
        TimedChange t{};
        if (number(w[1], &t.at_ms) && line_change(w, 2, &t.line, &t.up)) {
            s->timed.push_back(t);
            return true;
        }
    }
    // The two longer forms are shorthand for two steps: expect "login:" send "bob\r" appends an
    // expect step and then a send step, just as two separate lines would.
    if (verb == "expect" && (w.size() == 2 || w.size() == 4 || w.size() == 3)) {
        step.kind = Step::Kind::expect;
        step.text = w[1];
        s->caller.push_back(step);
        if (w.size() == 2) return true;
        if (w.size() == 4 && w[2] == "send") {
            s->caller.push_back({Step::Kind::send, w[3]});
            return true;
        }
        if (w.size() == 3 && w[2] == "hangup") {
            s->caller.push_back({Step::Kind::hang_up, {}});
            return true;
        }
    }
    if (verb == "send" && w.size() == 2) {
        s->caller.push_back({Step::Kind::send, w[1]});
        return true;
    }
    // The condition itself stores the milliseconds in step; a word that is no number falls through
    // to the general error below.
    if (verb == "wait" && w.size() == 2 && number(w[1], &step.ms)) {
        step.kind = Step::Kind::wait;
        s->caller.push_back(step);
        return true;
    }
    if (verb == "hangup" && w.size() == 1) {
        s->caller.push_back({Step::Kind::hang_up, {}});
        return true;
    }
    if ((verb == "dcd" || verb == "cts") && line_change(w, 0, &step.line, &step.up)) {
        step.kind = Step::Kind::set_line;
        s->caller.push_back(step);
        return true;
    }
    *error = "cannot read \"" + verb + "\" statement";
    return false;
}

}  // namespace

bool parse_script(std::string_view text, Script* script, std::string* error) {
    int line_number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // Without a further newline end is npos, and substr then takes all that is left. A
        // carriage return before the newline stays in the line, where split treats it as a blank.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank and comment lines count too, so the number in an error matches the text as
        // written.
        ++line_number;
        std::vector<std::string> words;
        std::string why;
        if (!split(line, &words, &why) || (!words.empty() && !statement(words, script, &why))) {
            *error = "line " + std::to_string(line_number) + ": " + why;
            return false;
        }
    }
    return true;
}

bool is_connect(const std::string& result) {
    // Tests the start only, so a result with a rate, such as CONNECT 2400, counts. The codes below
    // must match whole: 10 does, 100 does not.
    if (result.rfind("CONNECT", 0) == 0) return true;
    static const std::set<std::string> kCodes = {"1", "5", "10", "13", "18", "20", "21", "25"};
    return kCodes.count(result) != 0;
}

}  // namespace modemsim
