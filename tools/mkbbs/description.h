// A sample host BBS as mkbbs builds it: the drive map, the BBS's and the door's directories,
// the records of the host's files and of QRIX100.DAT as lists of "field = value" settings,
// and the door's text files. README.md describes the text form of a description.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mkbbs {

// A record's settings in the order given; when a field is set twice the later one wins.
struct FieldValues {
    std::vector<std::pair<std::string, std::string>> list;

    void set(std::string_view field, std::string_view value) {
        list.emplace_back(std::string(field), std::string(value));
    }
    // The value last set for the field, or "" when it is not set.
    std::string get(std::string_view field) const;
};

// Where a host data file is written: in the first data directory, the second, both, or
// nowhere.
enum class Place { first, second, both, none };

struct ValidationKey {
    char key_char = '~';
    FieldValues fields;
};

// A file written as given: a bare name lies in the door's directory, a name with a drive is
// a full DOS path.
struct TextFile {
    std::string name;
    std::string bytes;
};

struct Description {
    std::map<char, std::string> drives;  // DOS drive letter -> host directory
    std::string bbs_dir = "C:\\BBS";     // STATUS.DAT is written here
    std::string door_dir = "C:\\DOOR";   // QRIX100.DAT and the files are written here
    Place user_lst = Place::first;
    Place validate_dat = Place::first;
    Place mboards_dat = Place::first;
    Place shortmsg_dat = Place::first;

    FieldValues status;                // STATUS.DAT record 0
    std::map<int, FieldValues> users;  // USER.LST by record number
    std::vector<ValidationKey> keys;   // VALIDATE.DAT in file order
    std::vector<FieldValues> boards;   // MBOARDS.DAT in file order
    std::vector<FieldValues> notices;  // SHORTMSG.DAT in file order
    FieldValues config;                // QRIX100.DAT, over the defaults
    std::vector<TextFile> files;

    FieldValues& user(int number) { return users[number]; }
    // The key record with that letter, added at the end when there is none.
    FieldValues& key(char key_char);
    // Adds the file, or replaces the one of that name (names compare without regard to case).
    void put_file(std::string_view name, std::string_view bytes);
    void omit_file(std::string_view name);
    const TextFile* find_file(std::string_view name) const;
};

// A description that cannot be used; the message names the line for a description text.
class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a description text on top of `base` (sections add to or replace what it holds).
Description parse_description(std::string_view text, Description base = {});

// The sample BBS (the demo's): its description text and the description read from it.
std::string_view sample_text();
Description sample();

// Decodes caret notation: ^A to ^Z, ^[, ^\, ^], ^_ and ^@ are the control characters 1 to
// 26, 27 to 31 and 0; ^^ is a caret; a caret before anything else stays a caret.
std::string decode_carets(std::string_view text);

}  // namespace mkbbs
