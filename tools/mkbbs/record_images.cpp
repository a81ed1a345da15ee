/*
 * Encodes "field = value" settings into the fixed-size byte image of a record. record_image starts
 * from zero bytes, lays the defaults under a configuration record and then applies the settings in
 * order, so a later write covers an earlier one. apply_setting finds the field's type and offset,
 * from a "type@offset" name or from the table of the record's kind, and put converts the text and
 * writes it in place. No state is kept between calls, and a value that does not fit ends in a
 * DescriptionError.
 */
#include "tools/mkbbs/record_images.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace mkbbs {

namespace {

// A string is a length byte followed by its characters; letters take 4 bytes, set24 takes 3 and
// real takes 6. messages takes none: its value is checked but not put into the image.
enum class Type { string, u8, u16, s16, boolean, character, letters, set24, real, messages };

// The offset of a string is that of its length byte, so a field of width 36 at 37 takes the bytes
// 37 to 73.
struct Field {
    std::string_view name;
    Type type;
    std::size_t offset;
    std::size_t width = 0;  // strings: characters after the length byte
};

// STATUS.DAT record 0. The widths of the strings the host gives without one are the room up
// to the next field the door reads.
const std::vector<Field> kStatusFields = {
    {"second_data_dir", Type::string, 762, 51}, {"first_data_dir", Type::string, 814, 41},
    {"bbs_name", Type::string, 858, 48},        {"sysop_name", Type::string, 909, 77},
    {"return_label", Type::string, 1004, 255},
};

// The three key values are not evenly spaced here: 484, 488 and 490, against 164, 166 and 168 in
// the key record. Their offsets cannot be worked out from the first one.
const std::vector<Field> kUserFields = {
    {"real_name", Type::string, 37, 36},
    {"location", Type::string, 136, 30},
    {"sysop_comment", Type::string, 167, 30},
    {"password", Type::string, 202, 16},
    {"voice_phone", Type::string, 219, 12},
    {"data_phone", Type::string, 243, 12},
    {"number", Type::s16, 464},
    {"minutes_used", Type::u16, 482},
    {"key_value_1", Type::u16, 484},
    {"key_value_2", Type::u16, 488},
    {"key_value_3", Type::u16, 490},
    {"security_level", Type::u8, 497},
    {"download_security_level", Type::u8, 498},
    {"flags", Type::letters, 509},
    {"option_bits", Type::set24, 513},
};

const std::vector<Field> kKeyFields = {
    {"key_char", Type::character, 0},
    {"security_level", Type::u8, 162},
    {"download_security_level", Type::u8, 163},
    {"key_value_1", Type::u16, 164},
    {"key_value_2", Type::u16, 166},
    {"key_value_3", Type::u16, 168},
    {"flags", Type::letters, 170},
    {"option_bits", Type::set24, 174},
};

// The offset 0 of messages is only a filler, as nothing is written for that field.
const std::vector<Field> kBoardFields = {
    {"board_marker_a", Type::u8, 65},
    {"board_marker_b", Type::u8, 66},
    {"board_directory", Type::string, 68, 255},
    {"messages", Type::messages, 0},
};

// The text takes the bytes 0 to 160 and the user number 161 and 162, which fills the 163 bytes of
// the record.
const std::vector<Field> kNoticeFields = {
    {"notice_text", Type::string, 0, 160},
    {"notice_user", Type::s16, 161},
};

// The fields follow each other without a gap, from bbs_path at 0 to trashcan_file, whose last byte
// is 389 of 390. Changing a width therefore means moving each later offset and the size in
// record_size.
const std::vector<Field> kConfigFields = {
    {"bbs_path", Type::string, 0, 40},
    {"modem_init", Type::string, 41, 78},
    {"pre_dial", Type::string, 120, 30},
    {"validation_key", Type::character, 151},
    {"dial_attempts", Type::u8, 152},
    {"phone_vals", Type::u8, 153},
    {"timeout_minutes", Type::u8, 154},
    {"add_sysop_comment", Type::boolean, 155},
    {"send_beeps", Type::boolean, 156},
    {"allow_fon_change", Type::boolean, 157},
    {"rules_downloadable", Type::boolean, 158},
    {"transfer_program", Type::u8, 159},
    {"allow_ld_calls", Type::boolean, 160},
    {"add_voice_to_trash", Type::boolean, 161},
    {"hangup_type", Type::u8, 162},
    {"user_aborts", Type::u8, 163},
    {"opening_screen", Type::string, 164, 8},
    {"approved_screen", Type::string, 173, 8},
    {"validated_screen", Type::string, 182, 8},
    {"already_screen", Type::string, 191, 8},
    {"not_local_screen", Type::string, 200, 8},
    {"pre_rules_screen", Type::string, 209, 8},
    {"rules_file", Type::string, 218, 78},
    {"log_file", Type::string, 297, 78},
    {"log_level", Type::u8, 376},
    {"trashcan_file", Type::string, 377, 12},
};

// QRIX100.DAT as the editor creates it.
const std::vector<std::pair<const char*, const char*>> kConfigDefaults = {
    {"bbs_path", "C:\\BBS"},
    {"modem_init", "ATM1X4V1S0=0H0"},
    {"pre_dial", "ATDT"},
    {"validation_key", "~"},
    {"dial_attempts", "5"},
    {"phone_vals", "1"},
    {"timeout_minutes", "3"},
    {"add_sysop_comment", "1"},
    {"send_beeps", "1"},
    {"allow_fon_change", "1"},
    {"rules_downloadable", "0"},
    {"transfer_program", "0x02"},
    {"allow_ld_calls", "0"},
    {"add_voice_to_trash", "1"},
    {"hangup_type", "0x02"},
    {"user_aborts", "0"},
    {"opening_screen", "QRIXOPEN"},
    {"approved_screen", "OKAY2VAL"},
    {"validated_screen", "AFTERVAL"},
    {"already_screen", "TRASHFON"},
    {"not_local_screen", "NOTLOCAL"},
    {"pre_rules_screen", "PRE-DOWN"},
    {"rules_file", "MYRULES.TXT"},
    {"log_file", "QUORIX10.LOG"},
    {"log_level", "1"},
    {"trashcan_file", "QRIXTRSH.FON"},
};

const std::vector<Field>& fields_of(RecordKind kind) {
    switch (kind) {
        case RecordKind::status: return kStatusFields;
        case RecordKind::user: return kUserFields;
        case RecordKind::key: return kKeyFields;
        case RecordKind::board: return kBoardFields;
        case RecordKind::notice: return kNoticeFields;
        case RecordKind::config: return kConfigFields;
    }
    return kConfigFields;
}

// Marked noreturn because callers go on as if the value were good: parse_number, for one, uses n
// right after its checks.
[[noreturn]] void bad_value(std::string_view field, std::string_view value, const char* why) {
    throw DescriptionError(std::string(field) + " = " + std::string(value) + ": " + why);
}

long parse_number(std::string_view field, std::string_view value, long low, long high) {
    std::string_view digits = value;
    int base = 10;
    // from_chars does not take a 0x prefix even in base 16, so it is cut off here: "0x02" gives 2,
    // and "0x" alone leaves no digits and is refused.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    long n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
    // The end test refuses trailing characters such as "12a". A number too large for long also
    // ends here, as "not a number" and not as "out of range".
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        bad_value(field, value, "not a number");
    if (n < low || n > high) bad_value(field, value, "out of range");
    return n;
}

// Writes the low byte first. The mask also serves signed fields: -2 becomes FFFE hex and is stored
// as FE FF.
void put_u16(std::string& image, std::size_t offset, long value) {
    const auto word = static_cast<unsigned long>(value) & 0xFFFF;
    image[offset] = static_cast<char>(word & 0xFF);
    image[offset + 1] = static_cast<char>(word >> 8);
}

void put_string(std::string& image, std::size_t offset, std::size_t width, std::string_view field,
                std::string_view text) {
    if (text.size() > width) bad_value(field, text, "too long for the field");
    image[offset] = static_cast<char>(text.size());
    // Replaces as many bytes as it inserts, so the image keeps its size. What lay behind a shorter
    // text stays: "D:\X" over the default "C:\BBS" leaves "BS" after it, and the length byte 4 is
    // what ends the string.
    image.replace(offset + 1, text.size(), text);
}

void put_bits(std::string& image, std::size_t offset, std::size_t size, unsigned long bits) {
    // Least significant byte first; bits above the given size are dropped, so callers limit them
    // beforehand.
    for (std::size_t i = 0; i < size; ++i) image[offset + i] = static_cast<char>(bits >> (8 * i));
}

void put(std::string& image, const Field& f, std::string_view value) {
    const std::string_view name = f.name;
    switch (f.type) {
        case Type::string: put_string(image, f.offset, f.width, name, value); break;
        case Type::u8:
            image[f.offset] = static_cast<char>(parse_number(name, value, 0, 255));
            break;
        case Type::u16: put_u16(image, f.offset, parse_number(name, value, 0, 65535)); break;
        case Type::s16: put_u16(image, f.offset, parse_number(name, value, -32768, 32767)); break;
        case Type::boolean:
            if (value == "1" || value == "yes" || value == "true")
                image[f.offset] = 1;
            else if (value == "0" || value == "no" || value == "false")
                image[f.offset] = 0;
            else
                bad_value(name, value, "not a boolean (1, 0, yes, no, true, false)");
            break;
        case Type::character:
            if (value.size() != 1) bad_value(name, value, "not one character");
            image[f.offset] = value[0];
            break;
        case Type::letters: {
            // Letter c is bit (c mod 8) of byte (c div 8) - 8.
            unsigned long bits = 0;
            for (char c : value) {
                if (c < 'A' || c > 'Z') bad_value(name, value, "letters A to Z only");
                // 'A' is 65 and so bit 1; bit 0 stays clear. "AB" gives 2 + 4 = 6 in the first
                // byte, and Z is bit 26, in the fourth. A repeated letter changes nothing, and an
                // empty value clears the field.
                bits |= 1ul << (c - 64);
            }
            put_bits(image, f.offset, 4, bits);
            break;
        }
        case Type::set24: {
            unsigned long bits = 0;
            // The limit of 23 keeps the bits within three bytes. "0 2 16" gives the bytes 5, 0, 1.
            for (long k : number_list(name, value, 0, 23)) bits |= 1ul << k;
            put_bits(image, f.offset, 3, bits);
            break;
        }
        case Type::real: {
            double v = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size())
                bad_value(name, value, "not a number");
            try {
                image.replace(f.offset, 6, real48_bytes(v));
            } catch (const DescriptionError&) {
                // real48_bytes knows neither the field nor its text, so its error is replaced by
                // one that names both.
                bad_value(name, value, "out of range");
            }
            break;
        }
        // The list is parsed for its errors alone and then dropped; the numbers remain as text in
        // the record's FieldValues.
        case Type::messages: number_list(name, value, 1, 65535); break;
    }
}

// A raw field "type@offset"; false when the name has no "@".
bool raw_field(std::string_view name, std::size_t size, Field& out) {
    const std::size_t at = name.find('@');
    if (at == std::string_view::npos) return false;
    const std::string_view type = name.substr(0, at);
    // Bounded by the record's size, so the subtraction for a string's width below cannot go under
    // zero.
    const long offset = parse_number(name, name.substr(at + 1), 0, static_cast<long>(size) - 1);
    out.name = name;
    out.offset = static_cast<std::size_t>(offset);
    std::size_t length;
    if (type == "string") {
        out.type = Type::string;
        // Reaches to the end of the record, but not past the 255 that a length byte can hold, and
        // takes no account of named fields in between. In the status record string@6000 may have
        // 6253 - 6000 - 1 = 252 characters.
        out.width = std::min<std::size_t>(255, size - out.offset - 1);
        length = 1;
    } else if (type == "u8") {
        out.type = Type::u8;
        length = 1;
    } else if (type == "u16" || type == "s16") {
        out.type = type == "u16" ? Type::u16 : Type::s16;
        length = 2;
    } else if (type == "real") {
        out.type = Type::real;
        length = 6;
    } else {
        throw DescriptionError("unknown field type " + std::string(type) + " in " +
                               std::string(name));
    }
    // The offset alone may be in range while the value is not: u16@584 in a user record needs byte
    // 585, one past the end.
    if (out.offset + length > size)
        throw DescriptionError(std::string(name) + ": past the end of the record");
    return true;
}

}  // namespace

std::size_t record_size(RecordKind kind) {
    switch (kind) {
        case RecordKind::status: return 6253;
        case RecordKind::user: return 585;
        case RecordKind::key: return 179;
        case RecordKind::board: return 505;
        case RecordKind::notice: return 163;
        case RecordKind::config: return 390;
    }
    return 0;
}

// The image must already have the size of its kind, since raw offsets are checked against
// image.size() and table offsets are not checked. Names with an @ are tried first; they cannot
// hide a table field, as no table name has one.
void apply_setting(RecordKind kind, std::string& image, std::string_view field,
                   std::string_view value) {
    Field raw{};
    if (raw_field(field, image.size(), raw)) {
        put(image, raw, value);
        return;
    }
    for (const Field& f : fields_of(kind)) {
        if (field == f.name) {
            put(image, f, value);
            return;
        }
    }
    throw DescriptionError("unknown field " + std::string(field));
}

// Holds nothing but the defaults and the listed settings: the N of [user N] and the letter of [key
// C] are not part of values and are not filled in here.
std::string record_image(RecordKind kind, const FieldValues& values) {
    std::string image(record_size(kind), '\0');
    if (kind == RecordKind::config)
        for (const auto& [field, value] : kConfigDefaults) apply_setting(kind, image, field, value);
    for (const auto& [field, value] : values.list) apply_setting(kind, image, field, value);
    return image;
}

// Runs of blanks and commas count as one separator, so "3, 17" gives 3 and 17, and an empty text
// gives an empty list. Order and duplicates are kept. An error quotes the single number and not
// the whole list.
std::vector<long> number_list(std::string_view field, std::string_view text, long low, long high) {
    std::vector<long> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == ',') {
            ++i;
            continue;
        }
        std::size_t end = text.find_first_of(" ,", i);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(parse_number(field, text.substr(i, end - i), low, high));
        i = end;
    }
    return out;
}

std::string real48_bytes(double value) {
    // Byte 0: the exponent biased by 129; bytes 1 to 5: the 39-bit fraction of 1.f, least
    // significant byte first, the sign in bit 7 of byte 5.
    std::string out(6, '\0');
    // Zero has no leading 1 to normalise and is stored as six zero bytes.
    if (value == 0) return out;
    int exponent = 0;
    const double m = std::frexp(std::fabs(value), &exponent);  // m in [0.5, 1)
    // 2m - 1 drops the leading 1, and the factor is 2 to the 39th. For 1024.75, frexp gives the
    // exponent 11 and the fraction is 0.75 / 1024, which scales to 18000000 hex; the bytes are 8B
    // 00 00 00 18 00.
    auto fraction = static_cast<unsigned long long>(std::llround((2 * m - 1) * 549755813888.0));
    // frexp's exponent is one higher than that of the 1.f form, hence 128 and not 129: 1.0 has the
    // exponent 1 and is stored with 129.
    int biased = exponent + 128;
    // Rounding can lift the fraction to a full 2 to the 39th, as for the double just below 2. The
    // value is then the next power of two, with fraction 0.
    if (fraction == 549755813888ull) {
        fraction = 0;
        ++biased;
    }
    // Must follow the carry above, which can raise 255 to 256. A value too small is refused and
    // not turned into zero.
    if (biased < 1 || biased > 255) throw DescriptionError("real out of range");
    out[0] = static_cast<char>(biased);
    for (int i = 1; i <= 5; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(fraction & 0xFF);
        fraction >>= 8;
    }
    // The fraction is below 2 to the 39th, so bit 7 of the last byte is still free for the sign.
    if (value < 0) out[5] = static_cast<char>(out[5] | 0x80);
    return out;
}

}  // namespace mkbbs
