// The sysop's three lists as the screening reads them, one line at a time: the bad-number
// patterns, the pre-validation lines and the translation rules, and the count of earlier
// validations in the trashcan list. Each matcher is
// a pure function of one line and the number, so a rehearsal of the screening runs the very
// rules the door runs, without reading or writing anything itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace callback {

// A bad-number line matches when it is not empty and occurs anywhere in the number; each
// "?" of the line stands for any one digit, chosen on its own. Blanks and letters count.
bool bad_number_line_matches(std::string_view line, std::string_view number);

// A pre-validation line is meant for the caller when its upper-case copy (letters a to z)
// holds a key word, the name and the number, each standing apart from what surrounds it, in
// whatever the sysop writes around them (blanks, commas, semicolons, bars, brackets):
// - the key word is "KEY=" with no letter or digit right before it, and the one character
//   after it; those five characters alone are the key word ("(KEY=A)", ";KEY=A;", "|KEY=A"
//   and "KEY=A:NAME" give key A, "MONKEY=A" none). The line's is the first that qualifies; a
//   "KEY=" that ends the line names no key, and the line is passed over;
// - the name, exactly as the user record stores it, stands with the line's start or end or
//   a character that is no letter or digit on each side, outside the key word; an empty
//   name never matches;
// - the number stands with the line's start or end or a character that is neither a digit
//   nor a dash on each side, except that "1-" may stand right before it.
// Whether the line was used already ("*" first) is the caller's test.
std::optional<char> pre_validation_key(std::string_view line, std::string_view name,
                                       std::string_view number);

// Why a pre-validation line is not used for the caller, as the screening's rules find it.
enum class LineRefusal : std::uint8_t {
    none,              // it is meant for the caller
    used_before,       // it begins with "*"
    number_not_apart,  // the number is in it only with a digit or a dash running on
    no_key_word,       // no "KEY=" without a letter or digit right before it
    no_key,            // its key word ends the line: no key follows "KEY="
    name_not_apart,    // the name is not in it, or only inside a longer word or the key word
    key_not_found,     // the validation keys hold no record for its key
};
// The rules above, held to one line in that order (a used line is the caller's test, as is
// the key's record): the key when the line is meant for the caller, else the rule that
// refuses it.
struct LineMatch {
    std::optional<char> key;
    LineRefusal refusal = LineRefusal::none;
};
LineMatch match_pre_validation_line(std::string_view line, std::string_view name,
                                    std::string_view number);
// Whether the line's upper-case copy holds the number's text anywhere, apart or not.
bool mentions_number(std::string_view line, std::string_view number);

// Where the key word of a pre-validation line's upper-case copy stands (see above), or none
// when the line has none.
struct KeyWord {
    std::size_t at = 0;
    std::size_t length = 0;
    // The key letter, when the word names one.
    std::optional<char> key(std::string_view upper_line) const;
};
std::optional<KeyWord> key_word(std::string_view upper_line);

// A translation rule: the line without its blanks, divided at its first "/" into the
// prefix to match at the start of the number and its replacement. None for a line without
// "/".
struct TranslationRule {
    std::string prefix;
    std::string replacement;
};
std::optional<TranslationRule> translation_rule(std::string_view line);
// Whether the rule applies to the number (an empty prefix applies to every number).
bool rule_applies(const TranslationRule& rule, std::string_view number);
// The number with the rule's prefix replaced, cut to 18 characters.
std::string apply_rule(const TranslationRule& rule, std::string_view number);

// Whether the trashcan list's line holds the entered number: the number occurs in "1-"
// followed by the line, so a number that itself begins with "1-" matches a line that holds
// it without those two characters.
bool trashcan_line_holds(std::string_view line, std::string_view entered_number);

// The long-distance form: a number beginning with "1-".
bool is_long_distance(std::string_view number);

// The long-distance rule on the translated number: a long-distance number is no local
// call when the configuration allows no long-distance calls; one that stays a local call
// is called back and, under the hang-up setting "LD Only", the caller is dropped at the end.
struct LongDistanceRule {
    bool local_call;
    bool hang_up_on_exit;
};
LongDistanceRule long_distance_rule(std::string_view dial_number, bool local_call,
                                    bool allow_ld_calls, bool ld_only);

}  // namespace callback
