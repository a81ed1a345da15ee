#include "callback/number_lists.h"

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

}  // namespace

bool bad_number_line_matches(std::string_view line, std::string_view number) {
    if (line.empty() || line.size() > number.size()) return false;
    if (line.find('?') == std::string_view::npos)
        return number.find(line) != std::string_view::npos;
    for (std::size_t at = 0; at + line.size() <= number.size(); ++at)
        if (pattern_at(line, number, at)) return true;
    return false;
}

std::optional<char> pre_validation_key(std::string_view line, std::string_view name,
                                       std::string_view number) {
    const std::string copy = records::upper_text(line);
    if (copy.find(number) == std::string::npos || copy.find(name) == std::string::npos)
        return std::nullopt;
    const std::size_t key = copy.find("KEY=");
    if (key == std::string::npos || key + 4 >= copy.size()) return std::nullopt;
    return copy[key + 4];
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
