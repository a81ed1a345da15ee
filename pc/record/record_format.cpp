/*
 * Turns the events of a call into lines of text and back, and telnet commands into words and back.
 * On the way out event_line sets the two times, the place and the kind before the arguments, and
 * quotes data bytes through quote and escaped. On the way in parse_record cuts the text into lines
 * and hands each event to parse_event, which undoes the quoting with unquote. The writer and the
 * reader of a pair must change together, since the reader refuses escapes and names it does not
 * know. Nothing is kept between calls.
 */
#include "pc/record/record_format.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "pc/line/telnet_codec.h"

namespace pc::record {

using namespace pc::line::telnet;

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Lower-case digits are taken too, though append_hex writes upper case; -1 means no hex digit, so
// callers test for it before they compute with the result.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two digits whatever the value (05h gives "05"), which unquote and parse_telnet_words rely on.
void append_hex(std::string* out, std::uint8_t b) {
    *out += kHex[b >> 4];
    *out += kHex[b & 15];
}

// The next blank-separated word of text from *at on; empty at the end.
std::string_view next_word(std::string_view text, std::size_t* at) {
    while (*at < text.size() && text[*at] == ' ') ++*at;
    const std::size_t start = *at;
    while (*at < text.size() && text[*at] != ' ') ++*at;
    // *at is left on the blank after the word, not past it; parse_event counts on this when it
    // takes the arguments.
    return text.substr(start, *at - start);
}

bool parse_ms(std::string_view word, std::int64_t* value) {
    // Eighteen digits make at most 999999999999999999, which fits in 64 bits, so the loop cannot
    // overflow. A minus sign is refused like any other character that is no digit.
    if (word.empty() || word.size() > 18) return false;
    std::int64_t v = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

struct Name {
    std::uint8_t code;
    std::string_view word;
};

// Read in both directions, by name_of and code_of: a word may stand only once in its table and
// must hold no blank, because parse_telnet_words takes it as one word.
constexpr Name kVerbs[] = {{kWill, "WILL"}, {kWont, "WONT"}, {kDo, "DO"}, {kDont, "DONT"},
                           {kSb, "SB"},     {241, "NOP"},    {242, "DM"}, {243, "BRK"},
                           {244, "IP"},     {245, "AO"},     {246, "AYT"}, {247, "EC"},
                           {248, "EL"},     {249, "GA"},     {kSe, "SE"}};
constexpr Name kOptions[] = {{kBinary, "BINARY"},           {1, "ECHO"},
                             {kSuppressGoAhead, "SUPPRESS-GO-AHEAD"},
                             {5, "STATUS"},                 {6, "TIMING-MARK"},
                             {24, "TERMINAL-TYPE"},         {31, "NAWS"},
                             {34, "LINEMODE"},              {kComPort, "COM-PORT-OPTION"}};
// COM-PORT-OPTION's commands; the server's answer to one is named as the command.
constexpr Name kComPortCommands[] = {
    {0, "SIGNATURE"},          {1, "SET-BAUDRATE"},       {2, "SET-DATASIZE"},
    {3, "SET-PARITY"},         {4, "SET-STOPSIZE"},       {5, "SET-CONTROL"},
    {6, "NOTIFY-LINESTATE"},   {7, "NOTIFY-MODEMSTATE"},  {8, "FLOWCONTROL-SUSPEND"},
    {9, "FLOWCONTROL-RESUME"}, {10, "SET-LINESTATE-MASK"}, {11, "SET-MODEMSTATE-MASK"},
    {12, "PURGE-DATA"}};

// A code without a name is written as its decimal number, 200 as "200", so that code_of can read
// it back.
template <std::size_t N>
std::string name_of(const Name (&names)[N], std::uint8_t code) {
    for (const Name& n : names)
        if (n.code == code) return std::string(n.word);
    return std::to_string(code);
}

template <std::size_t N>
std::optional<std::uint8_t> code_of(const Name (&names)[N], std::string_view word) {
    for (const Name& n : names)
        if (n.word == word) return n.code;
    // Not a name, so it must be a number as name_of writes it. Three digits keep v at 999 or less,
    // and the test after the loop refuses 256 to 999.
    if (word.empty() || word.size() > 3) return std::nullopt;
    int v = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

// A COM-PORT-OPTION command's value in words ("2400", "DTR on", "DCD DSR CTS").
std::string com_port_value_words(std::uint8_t command, std::string_view value) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(value[i]); };
    // A server's answer carries the command's number raised by kServerOffset; with that taken off,
    // both directions share the cases below.
    const std::uint8_t c = command >= kServerOffset ? command - kServerOffset : command;
    // The rate is four bytes, highest first: 00 00 09 60 is 9 * 256 + 96 = 2400. A rate of another
    // length fails the next test and gets no words.
    if (c == kSetBaudRate && value.size() == 4)
        return std::to_string((std::uint32_t{byte(0)} << 24) | (std::uint32_t{byte(1)} << 16) |
                              (std::uint32_t{byte(2)} << 8) | byte(3));
    // The cases below read one byte. Any other length gives an empty text, and telnet_words then
    // shows the bytes alone.
    if (value.size() != 1) return {};
    const std::uint8_t v = byte(0);
    switch (c) {
        // A value of 0 asks for the present setting instead of choosing one, here and for the
        // parity and the stop size.
        case kSetDataSize: return v == 0 ? "asked" : std::to_string(v);
        case kSetParity: {
            constexpr const char* kParities[] = {"asked", "none", "odd", "even", "mark", "space"};
            return v < 6 ? kParities[v] : std::to_string(v);
        }
        case kSetStopSize: {
            constexpr const char* kStops[] = {"asked", "1", "2", "1.5"};
            return v < 4 ? kStops[v] : std::to_string(v);
        }
        case kSetControl:
            switch (v) {
                case kDtrOn: return "DTR on";
                case kDtrOff: return "DTR off";
                case kRtsOn: return "RTS on";
                case kRtsOff: return "RTS off";
                default: return std::to_string(v);
            }
        case kNotifyModemState: {
            std::string words;
            constexpr Name kBits[] = {{kStateDcd, "DCD"},           {kStateRi, "RI"},
                                      {kStateDsr, "DSR"},           {kStateCts, "CTS"},
                                      {kStateDeltaDcd, "delta-DCD"}, {kStateTrailingRi, "trailing-RI"},
                                      {kStateDeltaDsr, "delta-DSR"}, {kStateDeltaCts, "delta-CTS"}};
            // The words follow the table's order: B0h gives "DCD DSR CTS". With no bit set the
            // result is "none", so the report still has a word.
            for (const Name& bit : kBits) {
                if ((v & bit.code) == 0) continue;
                if (!words.empty()) words += ' ';
                words += bit.word;
            }
            return words.empty() ? "none" : words;
        }
        default: return {};
    }
}

}  // namespace

// event_line and parse_event choose by this between bytes with hidden and plain args.
bool Event::is_data() const { return kind == kind::sent || kind == kind::received; }

int Event::port() const {
    // COM5, COM10 and com1 give 0 just as the door does, so parse_event has to rule out the door
    // before it takes 0 for an error.
    if (where.size() == 4 && where.compare(0, 3, "COM") == 0 && where[3] >= '1' && where[3] <= '4')
        return where[3] - '0';
    return 0;
}

std::string escaped(std::string_view bytes, const std::vector<bool>* hidden) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Tested before the byte is looked at, so the value of a withheld byte cannot reach the
        // text. Bytes beyond the end of a shorter hidden list are shown.
        if (hidden != nullptr && i < hidden->size() && (*hidden)[i]) {
            out += "\\*";
            continue;
        }
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        switch (b) {
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\t': out += "\\t"; continue;
            case 0x1B: out += "\\e"; continue;
            // The backslash and the quote are escaped although they are printable: otherwise
            // unquote could not tell them from an escape's start or the text's end.
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            default: break;
        }
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
        } else {
            out += "\\x";
            append_hex(&out, b);
        }
    }
    return out;
}

std::string quote(std::string_view bytes, const std::vector<bool>* hidden) {
    return "\"" + escaped(bytes, hidden) + "\"";
}

// bytes and hidden are emptied first and grow together, one flag for each byte. After a false they
// hold whatever was read before the bad place.
bool unquote(std::string_view quoted, std::string* bytes, std::vector<bool>* hidden) {
    bytes->clear();
    hidden->clear();
    // The length test keeps a lone quote from passing as both the opening and the closing one.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
    const std::string_view body = quoted.substr(1, quoted.size() - 2);
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        bool withheld = false;
        if (c == '"') return false;
        if (c == '\\') {
            // A backslash as the body's last character has nothing to escape, since the quote
            // behind it was cut off as the closing one.
            if (++i >= body.size()) return false;
            switch (body[i]) {
                case 'r': c = '\r'; break;
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'e': c = '\x1B'; break;
                case '\\': c = '\\'; break;
                case '"': c = '"'; break;
                case '*':
                    c = 0;
                    withheld = true;
                    break;
                case 'x': {
                    // i stands on the x and both digits must still lie in the body. \x1B gives 1 *
                    // 16 + 11 = 27, and i moves on to the second digit, which the loop then steps
                    // past.
                    if (i + 2 >= body.size()) return false;
                    const int hi = hex_value(body[i + 1]);
                    const int lo = hex_value(body[i + 2]);
                    if (hi < 0 || lo < 0) return false;
                    c = static_cast<char>(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default: return false;
            }
        } else if (static_cast<std::uint8_t>(c) < 0x20 || static_cast<std::uint8_t>(c) >= 0x7F) {
            // quote escapes every byte outside printable ASCII, so a raw one shows that the text
            // is not its work.
            return false;
        }
        *bytes += c;
        hidden->push_back(withheld);
    }
    return true;
}

std::string event_line(const Event& e) {
    // Two 64-bit numbers take at most 20 characters each; with two blanks and the closing zero
    // that is 43 bytes.
    char times[48];
    std::snprintf(times, sizeof times, "%9" PRId64 " %9" PRId64 " ", e.machine_ms, e.real_ms);
    std::string line = times;
    line += e.where;
    if (e.where.size() < 4) line.append(4 - e.where.size(), ' ');
    line += ' ';
    line += e.kind;
    const std::string args = e.is_data() ? quote(e.bytes, &e.hidden) : e.args;
    if (!args.empty()) {
        line += ' ';
        line += args;
    }
    return line;
}

std::optional<Event> parse_event(std::string_view line, std::string* error) {
    Event e;
    std::size_t at = 0;
    if (!parse_ms(next_word(line, &at), &e.machine_ms) ||
        !parse_ms(next_word(line, &at), &e.real_ms)) {
        *error = "expected the machine time and the real time in milliseconds";
        return std::nullopt;
    }
    e.where = std::string(next_word(line, &at));
    if (e.where != kDoor && e.port() == 0) {
        *error = "expected COM1 to COM4 or door after the times, not \"" + e.where + "\"";
        return std::nullopt;
    }
    e.kind = std::string(next_word(line, &at));
    if (e.kind.empty()) {
        *error = "the event has no word";
        return std::nullopt;
    }
    // Only the one blank after the kind is dropped. Further blanks stay in args, so the opening
    // quote of a data event must follow that blank directly.
    if (at < line.size()) e.args = std::string(line.substr(at + 1));
    if (e.is_data() && !unquote(e.args, &e.bytes, &e.hidden)) {
        *error = "expected the bytes in double quotes";
        return std::nullopt;
    }
    return e;
}

// On a false, record keeps the comments and events read before the bad line.
bool parse_record(std::string_view text, Record* record, std::string* error) {
    *record = {};
    int number = 0;
    bool magic = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without LF gives npos: substr has then taken all of it, and emptying text
        // ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank lines and comments are skipped, so that Event::line and the error
        // texts give the line's true place in the text.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!magic) {
            if (line != kRecordMagic) {
                *error = "line 1: not a call record (it starts \"" + std::string(kRecordMagic) +
                         "\")";
                return false;
            }
            magic = true;
            continue;
        }
        if (line.empty()) continue;
        if (line.front() == '#') {
            line.remove_prefix(1);
            if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            record->comments.emplace_back(line);
            continue;
        }
        std::string why;
        std::optional<Event> e = parse_event(line, &why);
        if (!e) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        e->line = number;
        record->events.push_back(std::move(*e));
    }
    // Only an empty text gets here without the magic line, because a wrong first line has returned
    // already.
    if (!magic) {
        *error = "an empty file is no call record";
        return false;
    }
    return true;
}

std::string telnet_words(std::uint8_t verb, std::uint8_t option, std::string_view value) {
    // In telnet WILL, WONT, DO and DONT are 251 to 254, just above SB at 250, so one comparison
    // finds the verbs followed by an option alone.
    if (verb >= kWill) return name_of(kVerbs, verb) + " " + name_of(kOptions, option);
    if (verb != kSb) return name_of(kVerbs, verb);
    std::string words = "SB " + name_of(kOptions, option);
    std::string payload;
    if (option == kComPort && !value.empty()) {
        const auto command = static_cast<std::uint8_t>(value[0]);
        const std::uint8_t named =
            command >= kServerOffset ? command - kServerOffset : command;
        words += ' ';
        words += name_of(kComPortCommands, named);
        if (const std::string v = com_port_value_words(command, value.substr(1)); !v.empty()) {
            words += ' ';
            words += v;
        }
    }
    // The value's bytes follow in full, the command byte among them, whether or not there were
    // words for them; an empty value gives "[]".
    words += " [";
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) words += ' ';
        append_hex(&words, static_cast<std::uint8_t>(value[i]));
    }
    words += ']';
    return words;
}

// Words between the option and the bracket are passed over and only the bytes count: a command and
// its answer share one name, and the first byte tells them apart.
std::optional<TelnetCommand> parse_telnet_words(std::string_view words) {
    std::size_t at = 0;
    TelnetCommand c;
    const std::optional<std::uint8_t> verb = code_of(kVerbs, next_word(words, &at));
    if (!verb) return std::nullopt;
    c.verb = *verb;
    if (c.verb < kWill && c.verb != kSb) return c;
    const std::optional<std::uint8_t> option = code_of(kOptions, next_word(words, &at));
    if (!option) return std::nullopt;
    c.option = *option;
    if (c.verb != kSb) return c;
    const std::size_t open = words.find('[', at);
    const std::size_t close = words.rfind(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    std::size_t h = open + 1;
    // The view stops before the closing bracket, so the last word comes without it, but still
    // starts at 0, so h stays a position in words. "[6B B0]" gives two bytes.
    for (std::string_view hex = next_word(words.substr(0, close), &h); !hex.empty();
         hex = next_word(words.substr(0, close), &h)) {
        if (hex.size() != 2 || hex_value(hex[0]) < 0 || hex_value(hex[1]) < 0)
            return std::nullopt;
        c.value += static_cast<char>(hex_value(hex[0]) * 16 + hex_value(hex[1]));
    }
    return c;
}

std::string telnet_bytes(const TelnetCommand& command) {
    std::string out(1, static_cast<char>(kIac));
    out += static_cast<char>(command.verb);
    if (command.verb >= kWill) {
        out += static_cast<char>(command.option);
    } else if (command.verb == kSb) {
        out += static_cast<char>(command.option);
        if (command.option == kIac) out += static_cast<char>(kIac);
        // An IAC within the value is sent twice, or the receiver would take it for the start of a
        // command: 01 FF 02 goes out as 01 FF FF 02. The IAC SE that ends the value stays single.
        for (const char b : command.value) {
            out += b;
            if (static_cast<std::uint8_t>(b) == kIac) out += b;
        }
        out += static_cast<char>(kIac);
        out += static_cast<char>(kSe);
    }
    return out;
}

}  // namespace pc::record
