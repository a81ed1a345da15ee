#include "console/screen_display.h"

#include <optional>

#include "console/console_output.h"
#include "pc/clock/clock.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/messages/control_bytes.h"
#include "pc/record/record.h"
#include "pc/scheduler/scheduler.h"
#include "records/text_utils.h"
#include "serial/com_driver.h"
#include "session/run.h"

namespace console {

using session::run;

namespace {

constexpr char kCtrlP = 16;
constexpr char kCtrlS = 19;
constexpr char kCtrlT = 20;
constexpr char kCtrlU = 21;
constexpr char kFormFeed = static_cast<char>(kFf);
constexpr std::size_t kMaxLine = 255;
// A value may itself hold its macro again; after this many expansions in one step the
// remaining codes of that step are removed without inserting anything.
constexpr int kMaxExpansions = 64;

using records::number_text;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string real_text(double value) { return number_text(records::truncate_toward_zero(value)); }

std::optional<std::string> verification_value(char letter) {
    switch (letter) {
        case 'V': return run.dial_number;
        case 'P': return run.entered_password;
        default: return std::nullopt;
    }
}

std::optional<std::string> user_value(char letter) {
    using User = records::UserRecord;
    const auto& u = run.user;
    switch (letter) {
        case 'J': return u.string_at(User::kShownText0);
        case 'R': return proper_case(u.real_name());
        case 'U': {
            const std::string name = proper_case(u.real_name());
            const std::size_t space = name.find(' ');
            return space == std::string::npos ? std::string() : name.substr(0, space);
        }
        case 'A': return u.string_at(User::kShownText74);
        case 'T': return u.string_at(User::kShownText105);
        case 'C': return u.location();
        case 'K': return u.sysop_comment();
        case 'L': return number_text(u.u16_at(User::kShownWord198));
        case 'P': return u.voice_phone();
        case 'Z': return u.string_at(User::kShownText232);
        case '6': return real_text(u.real48_at(User::kShownReal446));
        case '4': return real_text(u.real48_at(User::kShownReal452));
        case '2': return real_text(u.real48_at(User::kShownReal458));
        case '#': return number_text(u.number());
        case '5': return number_text(u.u16_at(User::kShownWord472));
        case '3': return number_text(u.u16_at(User::kShownWord474));
        case '1': return number_text(u.u16_at(User::kShownWord476));
        case 'M': return number_text(u.s16_at(User::kShownSignedWord478));
        case 'B': return number_text(u.u16_at(User::kShownWord480));
        case '8': return number_text(u.minutes_used());
        case '^': return number_text(u.key_value_2());
        case '@': return number_text(u.key_value_3());
        case 'S': return number_text(u.security_level());
        case 'D': return number_text(u.download_security_level());
        case 'H': return number_text(u.u8_at(User::kShownByte499));
        case 'X':
            return number_text(u.u8_at(User::kShownByte500)) + "/" +
                   number_text(u.u8_at(User::kShownByte501));
        case '7': return number_text(u.u8_at(User::kShownByte502));
        case 'I': return number_text(u.u8_at(User::kShownByte506));
        default: return std::nullopt;
    }
}

std::optional<std::string> status_value(char letter) {
    using Status = records::NodeStatusRecord;
    const auto& s = run.node_status;
    switch (letter) {
        case 'A': return s.string_at(Status::kShownText0);
        case 'C': return s.string_at(Status::kShownText260);
        case 'P': return s.string_at(Status::kShownText341);
        case 'D': return s.string_at(Status::kShownText363);
        case 'U': return s.second_data_dir();
        case 'G': return s.first_data_dir();
        case '1': return number_text(s.u8_at(Status::kShownByte856));
        case '2': return number_text(s.u8_at(Status::kShownByte857));
        case 'B': return s.bbs_name();
        case 'S': return s.sysop_name();
        case 'Z': return s.string_at(Status::kShownText987);
        case '3': return real_text(s.real48_at(Status::kShownReal3551));
        case '4': return real_text(s.real48_at(Status::kShownReal3557));
        case '5':
        case 'H': return number_text(s.u16_at(Status::kShownWord3585));
        case '6': return number_text(s.u16_at(Status::kShownWord3587));
        case '7': return number_text(s.u16_at(Status::kShownWord3589));
        case '8': return number_text(s.u16_at(Status::kShownWord3591));
        case '9': return number_text(s.u16_at(Status::kShownWord3593));
        case 'E': return number_text(s.u16_at(Status::kShownWord3603));
        case '0': return number_text(s.u16_at(Status::kShownWord3607));
        case '#': return number_text(s.u8_at(Status::kShownByte3628));
        default: return std::nullopt;
    }
}

// Replaces every `code` + letter of the line by value(letter), searching again from the
// start after each insertion.
template <typename Lookup>
void expand_all(std::string& line, char code, Lookup value, MacroValues values) {
    int expansions = 0;
    for (std::size_t at = line.find(code); at != std::string::npos; at = line.find(code)) {
        const bool has_letter = at + 1 < line.size();
        const char letter = has_letter ? records::upper_case(line[at + 1]) : '\0';
        line.erase(at, has_letter ? 2 : 1);
        if (!has_letter || ++expansions > kMaxExpansions) continue;
        if (const std::optional<std::string> v = value(letter))
            line.insert(at, values == MacroValues::for_text_file ? pc::text_file_line(*v) : *v);
        if (line.size() > kMaxLine) line.resize(kMaxLine);
    }
}

// Removes the first `code` and the character after it; true when there was one.
bool take_first(std::string& line, char code) {
    const std::size_t at = line.find(code);
    if (at == std::string::npos) return false;
    line.erase(at, at + 1 < line.size() ? 2 : 1);
    return true;
}

// Whether a screen line holds the code of the password typed (Ctrl-T P).
bool shows_password(std::string_view line) {
    for (std::size_t at = line.find(kCtrlT); at != std::string_view::npos;
         at = line.find(kCtrlT, at + 1))
        if (at + 1 < line.size() && records::upper_case(line[at + 1]) == 'P') return true;
    return false;
}

// The call record's window over what is sent, opened and closed where it holds exactly the
// bytes between: what was sent before (or after) has left the UART first, for at most as
// long as the exit handler gives the last text.
void withhold_in_record(bool on) {
    const pc::Micros give_up = pc::now_us() + 2'000'000;
    while (!serial::com_all_sent() && pc::now_us() < give_up) pc::delay_ms(1);
    pc::record::withhold_sent(on);
}

}  // namespace

std::string substitute_codes(std::string_view text, MacroValues values) {
    std::string line(text.substr(0, kMaxLine));
    expand_all(line, kCtrlT, verification_value, values);
    if (take_first(line, kCtrlP)) press_any_key();
    if (take_first(line, kFormFeed)) send_string(std::string(1, kFormFeed));
    expand_all(line, kCtrlU, user_value, values);
    expand_all(line, kCtrlS, status_value, values);
    line += '\n';
    return line;
}

std::string proper_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool word_start = true;
    for (char c : text) {
        if (word_start) {
            if (is_letter(c)) {
                out += records::upper_case(c);
                word_start = false;
            } else {
                out += c;
            }
        } else if (is_letter(c) || is_digit(c)) {
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        } else {
            out += c;
            word_start = true;
        }
    }
    return out;
}

void display_screen(std::string_view base) {
    const std::string msg = std::string(base) + ".MSG";
    const std::string clr = std::string(base) + ".CLR";
    std::string name;
    if (run.use_ansi && records::file_exists(clr))
        name = clr;
    else if (records::file_exists(msg))
        name = msg;
    else
        return;
    pc::record::mark("screen", name);
    send_newline();
    serial::com_clear_tx();
    pc::dos::TextFile file;
    file.assign(name);
    if (file.reset() != pc::dos::kOk) return;
    for (std::string line; records::next_line(file, line);) {
        // A line that shows the password typed has its bytes withheld in the call record.
        const bool secret = pc::record::recording() && shows_password(line);
        if (secret) withhold_in_record(true);
        for (char c : substitute_codes(line)) {
            if (c == '\n')
                send_newline();
            else
                send_char(static_cast<std::uint8_t>(c));
        }
        if (secret) withhold_in_record(false);
    }
    file.close();
}

}  // namespace console
