#include "records/text_utils.h"

#include <array>

#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"

namespace records {

namespace {

std::string cut(std::string text) {
    if (text.size() > kMaxText) text.resize(kMaxText);
    return text;
}

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string upper_text(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upper_case(c);
    return upper;
}

std::string number_text(std::int32_t n) { return std::to_string(n); }

std::string two_digits(std::int16_t n) {
    std::string text = std::to_string(n);
    if (text.size() == 1) text.insert(0, 1, '0');
    return text;
}

std::string time_text() {
    const pc::dos::Time t = pc::dos::get_time();
    return two_digits(static_cast<std::int16_t>(t.hour)) + ":" +
           two_digits(static_cast<std::int16_t>(t.minute)) + ":" +
           two_digits(static_cast<std::int16_t>(t.second));
}

std::string date_text(std::string_view format) {
    const pc::dos::Date d = pc::dos::get_date();
    const auto month = static_cast<std::int16_t>(d.month);
    const auto day = static_cast<std::int16_t>(d.day);
    if (!format.empty() && (format[0] == 'S' || format[0] == 's')) {
        const char separator = format.size() >= 2 ? format[1] : '/';
        return two_digits(month) + separator + two_digits(day) + separator +
               number_text(d.year - 1900);
    }
    return std::string(kMonthNames.at(static_cast<std::size_t>(d.month - 1))) + " " +
           two_digits(day) + ", " + number_text(d.year);
}

std::string pad_right(std::string_view text, std::uint8_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return cut(std::move(out));
}

std::string pad_left(std::string_view text, std::uint8_t width) {
    std::string out(text);
    if (out.size() < width) out.insert(0, width - out.size(), ' ');
    return cut(std::move(out));
}

std::string center_text(std::string_view text, char fill, std::uint8_t width) {
    if (text.size() >= width) return cut(std::string(text));
    std::string out(width, fill);
    out.replace((width - text.size()) / 2, text.size(), text);
    return out;
}

std::string strip_char(char c, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text)
        if (ch != c) out += ch;
    return out;
}

std::string path_file_name(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string path_directory(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    return std::string(slash == std::string_view::npos ? path : path.substr(0, slash + 1));
}

bool file_exists(std::string_view name) {
    pc::dos::SearchRec rec;
    pc::dos::find_first(name, pc::dos::kAttrAny, rec);
    return pc::dos::dos_error() == pc::dos::kOk;
}

bool next_line(pc::dos::TextFile& file, std::string& line) {
    bool at_end = true;
    pc::io_check(file.eof(at_end));
    if (at_end) return false;
    pc::io_check(file.read_line(line, pc::dos::LineEnds::any));
    return true;
}

}  // namespace records
