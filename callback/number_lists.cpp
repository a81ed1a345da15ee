#include "callback/number_lists.h"

#include <algorithm>

#include "records/text_utils.h"
#include "session/run.h"

namespace callback {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The pattern at position `at` of the number, "?" taking any one digit.
bool pattern_at(std::string_view pattern, std::string_view number, std::size_t at) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char p = pattern[i];
        const char n = number[at + i];
        if (p == '?' ? !is_digit(n) : p != n) return false;
    }
    return true;
}

constexpr std::string_view kKeyTag = "KEY=";

// Letters and digits, which a name or a number must not run on into: A to Z (either case),
// the digits, and the accented letters of the PC's character set (80h to A5h, and E1h, the
// sharp s).
bool is_letter_or_digit(char c) {
    const auto b = static_cast<unsigned char>(c);
    return is_digit(c) || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
           (b >= 0x80 && b <= 0xA5) || b == 0xE1;
}

bool number_edge(char c) { return is_digit(c) || c == '-'; }

// Whether the text occurs in the line at a place where `apart` holds for what stands before
// and after it; places that overlap the range [skip_at, skip_end) do not count.
template <typename Apart>
bool stands_apart(std::string_view line, std::string_view text, Apart apart,
                  std::size_t skip_at = 0, std::size_t skip_end = 0) {
    if (text.empty()) return false;
    for (std::size_t at = line.find(text); at != std::string_view::npos;
         at = line.find(text, at + 1)) {
        const std::size_t end = at + text.size();
        if (at < skip_end && skip_at < end) continue;
        if (apart(line.substr(0, at), line.substr(end))) return true;
    }
    return false;
}

// The name with no letter or digit running on at either side, outside the key word.
bool holds_name(std::string_view line, std::string_view name, const KeyWord& key_word) {
    const auto apart = [](std::string_view before, std::string_view after) {
        return (before.empty() || !is_letter_or_digit(before.back())) &&
               (after.empty() || !is_letter_or_digit(after.front()));
    };
    return stands_apart(line, name, apart, key_word.at, key_word.at + key_word.length);
}

// The number with no digit or dash running on at either side; "1-" may stand before it
// (the long-distance form of the same number), but no more digits before that.
bool holds_number(std::string_view line, std::string_view number) {
    return stands_apart(line, number, [](std::string_view before, std::string_view after) {
        if (before.ends_with("1-")) before.remove_suffix(2);
        return (before.empty() || !number_edge(before.back())) &&
               (after.empty() || !number_edge(after.front()));
    });
}

}  // namespace

bool bad_number_line_matches(std::string_view line, std::string_view number) {
    if (line.empty() || line.size() > number.size()) return false;
    if (line.find('?') == std::string_view::npos)
        return number.find(line) != std::string_view::npos;
    for (std::size_t at = 0; at + line.size() <= number.size(); ++at)
        if (pattern_at(line, number, at)) return true;
    return false;
}

std::optional<char> KeyWord::key(std::string_view upper_line) const {
    if (length <= kKeyTag.size()) return std::nullopt;
    return upper_line[at + kKeyTag.size()];
}

std::optional<KeyWord> key_word(std::string_view upper_line) {
    for (std::size_t at = upper_line.find(kKeyTag); at != std::string_view::npos;
         at = upper_line.find(kKeyTag, at + 1)) {
        if (at > 0 && is_letter_or_digit(upper_line[at - 1])) continue;
        // The tag and the one character after it, when the line goes on after the tag.
        const std::size_t length = std::min(upper_line.size() - at, kKeyTag.size() + 1);
        return KeyWord{at, length};
    }
    return std::nullopt;
}

LineMatch match_pre_validation_line(std::string_view line, std::string_view name,
                                    std::string_view number) {
    const std::string copy = records::upper_text(line);
    if (!holds_number(copy, number)) return {std::nullopt, LineRefusal::number_not_apart};
    const auto word = key_word(copy);
    if (!word) return {std::nullopt, LineRefusal::no_key_word};
    const auto key = word->key(copy);
    if (!key) return {std::nullopt, LineRefusal::no_key};
    if (!holds_name(copy, name, *word)) return {std::nullopt, LineRefusal::name_not_apart};
    return {key, LineRefusal::none};
}

std::optional<char> pre_validation_key(std::string_view line, std::string_view name,
                                       std::string_view number) {
    return match_pre_validation_line(line, name, number).key;
}

bool mentions_number(std::string_view line, std::string_view number) {
    return !number.empty() && records::upper_text(line).find(number) != std::string::npos;
}

std::optional<TranslationRule> translation_rule(std::string_view line) {
    const std::string text = records::strip_char(' ', line);
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    return TranslationRule{text.substr(0, slash), text.substr(slash + 1)};
}

bool rule_applies(const TranslationRule& rule, std::string_view number) {
    return number.substr(0, rule.prefix.size()) == rule.prefix;
}

std::string apply_rule(const TranslationRule& rule, std::string_view number) {
    return session::cut(rule.replacement + std::string(number.substr(rule.prefix.size())), 18);
}

bool trashcan_line_holds(std::string_view line, std::string_view entered_number) {
    return ("1-" + std::string(line)).find(entered_number) != std::string::npos;
}

bool is_long_distance(std::string_view number) {
    return number.size() >= 2 && number[0] == '1' && number[1] == '-';
}

LongDistanceRule long_distance_rule(std::string_view dial_number, bool local_call,
                                    bool allow_ld_calls, bool ld_only) {
    if (!is_long_distance(dial_number)) return {local_call, false};
    if (!allow_ld_calls) local_call = false;
    return {local_call, ld_only && local_call};
}

}  // namespace callback
