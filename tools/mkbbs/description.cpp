/*
 * Reads a description text line by line into a Description that starts from the given base. A
 * section header chooses where the lines after it go: to the [bbs] settings, to one record's
 * FieldValues or to the body of a text file. Record settings stay as text; they are tried against
 * a scratch image so that a bad one is reported with its line, and record_image is what encodes
 * them. A file's body gathers in the parser and reaches the Description when the next header or
 * the end of the text closes it.
 */
#include "tools/mkbbs/description.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "tools/mkbbs/record_images.h"

namespace mkbbs {

namespace {

// Gives a view into s, so the text behind s must outlive the result. Only blanks and tabs are cut;
// a string of nothing else gives an empty view.
std::string_view trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Folds only a to z, so the result does not depend on the locale and bytes above 127 must match
// exactly.
bool same_name(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
}

Place place_from(std::string_view value) {
    if (value == "first") return Place::first;
    if (value == "second") return Place::second;
    if (value == "both") return Place::both;
    if (value == "none") return Place::none;
    throw DescriptionError(std::string(value) + ": expected first, second, both or none");
}

void set_bbs(Description& d, std::string_view key, std::string_view value) {
    if (key == "drive") {
        // "C: /host/dir"
        if (value.size() < 3 || value[1] != ':' ||
            !std::isalpha(static_cast<unsigned char>(value[0])))
            throw DescriptionError("drive = " + std::string(value) + ": expected L: HOSTDIR");
        const std::string_view dir = trim(value.substr(2));
        if (dir.empty())
            throw DescriptionError("drive = " + std::string(value) + ": no host directory");
        // The letter is stored in upper case, so "c: x" and "C: y" set the same drive and the
        // later line wins.
        d.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])))] =
            std::string(dir);
    } else if (key == "bbs_dir") {
        d.bbs_dir = value;
    } else if (key == "door_dir") {
        d.door_dir = value;
    } else if (key == "user_lst") {
        d.user_lst = place_from(value);
    } else if (key == "validate_dat") {
        d.validate_dat = place_from(value);
    } else if (key == "mboards_dat") {
        d.mboards_dat = place_from(value);
    } else if (key == "shortmsg_dat") {
        d.shortmsg_dat = place_from(value);
    } else {
        throw DescriptionError("unknown setting " + std::string(key) + " in [bbs]");
    }
}

// none holds before the first header and after [omit]; a setting is refused there.
enum class Section { none, bbs, record, file };

class Parser {
public:
    explicit Parser(Description base) : d_(std::move(base)) {}

    Description run(std::string_view text) {
        std::size_t start = 0;
        // The test is <= so that the text after the last line break is taken too, even when it is
        // empty; the loop ends because start then becomes size + 1.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (line.ends_with('\r')) line.remove_suffix(1);
            ++line_number_;
            try {
                take(line);
            } catch (const DescriptionError& e) {
                throw DescriptionError("line " + std::to_string(line_number_) + ": " + e.what());
            }
            start = end + 1;
        }
        close_file();
        // d_ is a member, so a plain return would copy it. The move leaves the parser emptied,
        // good for one run.
        return std::move(d_);
    }

private:
    void take(std::string_view line) {
        const std::string_view t = trim(line);
        // Tested on the untrimmed line and before comments and headers, so that "|# x" and "|[x]"
        // are file text and blanks after the bar are kept. "|^L" adds the bytes 12, 13, 10.
        if (section_ == Section::file && line.starts_with('|')) {
            file_bytes_ += decode_carets(line.substr(1));
            file_bytes_ += "\r\n";
            return;
        }
        if (t.empty() || t.starts_with('#')) return;
        if (t.starts_with('[')) {
            if (!t.ends_with(']')) throw DescriptionError("a section header ends with ]");
            open_section(trim(t.substr(1, t.size() - 2)));
            return;
        }
        if (section_ == Section::file) throw DescriptionError("a line of a file begins with |");
        // Splits at the first =, so a value may hold more of them: "modem_init = ATS0=0" gives the
        // value ATS0=0.
        const std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) throw DescriptionError("expected field = value");
        const std::string_view key = trim(t.substr(0, eq));
        const std::string value = decode_carets(trim(t.substr(eq + 1)));
        if (key.empty()) throw DescriptionError("expected field = value");
        switch (section_) {
            case Section::none: throw DescriptionError("a setting before the first section");
            case Section::bbs: set_bbs(d_, key, value); break;
            case Section::record: {
                std::string scratch(record_size(kind_), '\0');
                apply_setting(kind_, scratch, key, value);  // throws for a bad setting
                fields_->set(key, value);
                break;
            }
            case Section::file: break;
        }
    }

    void open_section(std::string_view header) {
        // Must come first: it stores the pending body under the old file_name_, which a new [file]
        // header overwrites.
        close_file();
        const std::size_t blank = header.find(' ');
        const std::string_view name = header.substr(0, blank);
        const std::string_view arg =
            blank == std::string_view::npos ? std::string_view{} : trim(header.substr(blank));
        auto no_arg = [&] {
            if (!arg.empty())
                throw DescriptionError("[" + std::string(name) + "] takes no argument");
        };
        section_ = Section::record;
        if (name == "bbs") {
            no_arg();
            section_ = Section::bbs;
        } else if (name == "status") {
            no_arg();
            record(RecordKind::status, d_.status);
        } else if (name == "config") {
            no_arg();
            record(RecordKind::config, d_.config);
        } else if (name == "board") {
            no_arg();
            // Each [board] and [notice] header appends a record, while [status], [config], [user
            // N] and [key C] reopen the one already there, also one from the base, and add later
            // settings that win. The reference into the vector holds until that vector grows,
            // which happens only at a later header that sets fields_ anew.
            record(RecordKind::board, d_.boards.emplace_back());
        } else if (name == "notice") {
            no_arg();
            record(RecordKind::notice, d_.notices.emplace_back());
        } else if (name == "user") {
            int n = -1;
            // The whole argument must be used up, so "12x" is refused as well as an empty one.
            const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
            if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size() || n < 0 ||
                n > 32767)
                throw DescriptionError("[user N] needs a user number from 0 to 32767");
            record(RecordKind::user, d_.user(n));
        } else if (name == "key") {
            // Decoded first, so a control character can be a key: [key ^A]. Case counts here,
            // unlike in file names.
            const std::string letter = decode_carets(arg);
            if (letter.size() != 1) throw DescriptionError("[key C] needs one key character");
            record(RecordKind::key, d_.key(letter[0]));
        } else if (name == "file" || name == "omit") {
            if (arg.empty())
                throw DescriptionError("[" + std::string(name) + " NAME] needs a name");
            if (name == "omit") {
                // Drops a file that the base or an earlier section gave; a name that is not there
                // is no error.
                d_.omit_file(arg);
                section_ = Section::none;
            } else {
                section_ = Section::file;
                file_name_ = arg;
                file_bytes_.clear();
            }
        } else {
            throw DescriptionError("unknown section [" + std::string(header) + "]");
        }
    }

    void record(RecordKind kind, FieldValues& fields) {
        kind_ = kind;
        fields_ = &fields;
    }

    // A [file] section without body lines still stores an empty file. Resetting the section keeps
    // a second call from storing it again.
    void close_file() {
        if (section_ == Section::file) d_.put_file(file_name_, file_bytes_);
        section_ = Section::none;
    }

    Description d_;
    int line_number_ = 0;
    Section section_ = Section::none;
    RecordKind kind_ = RecordKind::status;
    // Points into d_ and is used only in Section::record, after record() has set it.
    FieldValues* fields_ = nullptr;
    std::string file_name_;
    std::string file_bytes_;
};

}  // namespace

std::string FieldValues::get(std::string_view field) const {
    // Searches from the back so that the last setting wins. A field set to "" and one not set look
    // the same to the caller.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->first == field) return it->second;
    return {};
}

// The reference holds only until another key is added, since that may move the vector's elements.
FieldValues& Description::key(char key_char) {
    for (ValidationKey& k : keys)
        if (k.key_char == key_char) return k.fields;
    keys.push_back({key_char, {}});
    return keys.back().fields;
}

void Description::put_file(std::string_view name, std::string_view bytes) {
    for (TextFile& f : files) {
        if (same_name(f.name, name)) {
            // The entry keeps its place and the spelling of its first name; only the bytes change.
            f.bytes = bytes;
            return;
        }
    }
    files.push_back({std::string(name), std::string(bytes)});
}

void Description::omit_file(std::string_view name) {
    std::erase_if(files, [&](const TextFile& f) { return same_name(f.name, name); });
}

const TextFile* Description::find_file(std::string_view name) const {
    for (const TextFile& f : files)
        if (same_name(f.name, name)) return &f;
    return nullptr;
}

Description parse_description(std::string_view text, Description base) {
    return Parser(std::move(base)).run(text);
}

// Works in one pass, so what it produces is not decoded again. '[' is 91 and '@' is 64, so "^[[0m"
// becomes byte 27 followed by "[0m". A lower-case letter after a caret, or a caret at the very
// end, leaves the caret as it is.
std::string decode_carets(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '^' && next == '^') {
            out += '^';
            ++i;
        } else if (c == '^' && next >= '@' && next <= '_' && next != '^') {
            out += static_cast<char>(next - '@');
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace mkbbs
