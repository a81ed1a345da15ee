// The editor's 26 options, one row each: the menu letter, where its label stands on the
// screen, how its value is shown, the prompt, the kind of input and the record field it
// sets. The screen and the prompts are driven by this table alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "records/config_record.h"

namespace editor {

// A one-byte field of the ConfigRecord (a number, a character, a boolean or a set).
struct ByteHandle {
    std::size_t offset;
    std::uint8_t get(const records::ConfigRecord& config) const { return config.u8_at(offset); }
    void set(records::ConfigRecord& config, std::uint8_t value) const {
        config.set_u8_at(offset, value);
    }
};

// A string[width] field of the ConfigRecord; a longer text is cut to the width.
struct TextHandle {
    records::StringField field;
    std::string get(const records::ConfigRecord& config) const { return config.string_at(field); }
    void set(records::ConfigRecord& config, std::string_view text) const {
        config.set_string_at(field, text);
    }
};

using FieldHandle = std::variant<ByteHandle, TextHandle>;

// How a value is shown after its label.
enum class Shown {
    character,  // the byte as one character
    decimal,
    truth,     // "TRUE" for any non-zero byte, else "FALSE"
    protocol,  // "GSZ" with member 0 in the set, else "DSZ"
    hangup,    // the name of the set's first member, nothing for an empty set
    text,
};

// How the option's answer is read.
enum class Input {
    any_key,       // one key, any, stored upper-cased
    choice,        // one key out of `keys`, others passed over (ESC too)
    number,        // the first word of the typed lines that is a number
    timeout_line,  // one typed line as a decimal integer, 3 when it is none
    field,         // edit_field on the current value
};

// A field's initial text: the value upper-cased, and for a path also without trailing
// backslashes.
enum class Initial { upper_case, path };

// What a field's result becomes: the text as typed, or a screen file's base name (cut to
// 8 characters and to the part before the first ".").
enum class Stored { as_typed, screen_name };

struct ConfigOption {
    char letter;
    int column;  // of the label; the value follows the label directly
    int row;
    std::string_view label;
    std::string_view prompt;
    Input input;
    Shown shown;
    FieldHandle field;
    std::string_view keys{};               // choice: the keys allowed
    std::array<std::uint8_t, 5> values{};  // choice: the byte stored for each of them
    std::uint8_t width = 0;                // field: the field's width on the screen
    Initial initial = Initial::upper_case;
    Stored stored = Stored::as_typed;
};

inline constexpr int kOptionCount = 26;

// The options in menu order, [A] to [Z].
const std::array<ConfigOption, kOptionCount>& config_options();
// The option of a menu letter 'A' to 'Z'.
const ConfigOption& option_for(char letter);

// The value as the screen shows it after the label.
std::string shown_value(const ConfigOption& option, const records::ConfigRecord& config);

}  // namespace editor
