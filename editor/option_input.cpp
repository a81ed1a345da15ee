#include "editor/option_input.h"

#include "pc/crt/crt.h"
#include "records/text_utils.h"

namespace editor {

namespace {

constexpr char kEscape = 27;
constexpr std::size_t kLineLength = 255;
constexpr std::uint8_t kDefaultTimeout = 3;
constexpr std::size_t kScreenNameLength = 8;

char read_upper() { return records::upper_case(static_cast<char>(pc::crt::read_key())); }

}  // namespace

char read_menu_key() {
    for (;;) {
        const char key = read_upper();
        if (key == kEscape || (key >= 'A' && key <= 'Z')) return key;
    }
}

char read_any_key() { return read_upper(); }

std::size_t read_choice(std::string_view keys) {
    for (;;) {
        if (const std::size_t at = keys.find(read_upper()); at != std::string_view::npos) return at;
    }
}

std::optional<std::uint8_t> integer_low_byte(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    unsigned value = 0;  // kept modulo 256, so any number of digits fits
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFF;
    }
    if (negative) value = (256 - value) & 0xFF;
    return static_cast<std::uint8_t>(value);
}

std::uint8_t read_number() {
    for (;;) {
        const std::string line = pc::crt::read_line(kLineLength);
        const std::size_t begin = line.find_first_not_of(' ');
        if (begin == std::string::npos) continue;
        const std::size_t end = line.find(' ', begin);
        const std::string_view word = std::string_view(line).substr(begin, end - begin);
        if (const auto value = integer_low_byte(word)) return *value;
    }
}

std::uint8_t read_timeout_minutes() {
    const std::string line = pc::crt::read_line(kLineLength);
    const std::size_t begin = line.find_first_not_of(' ');
    if (begin == std::string::npos) return kDefaultTimeout;
    return integer_low_byte(std::string_view(line).substr(begin)).value_or(kDefaultTimeout);
}

std::string path_text(std::string_view text) {
    std::string path = records::upper_text(text);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

std::string screen_name(std::string_view text) {
    const std::string_view cut = text.substr(0, kScreenNameLength);
    return std::string(cut.substr(0, cut.find('.')));
}

}  // namespace editor
