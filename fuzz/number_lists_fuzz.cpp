// The screening's list matchers and the trashcan count's test, on a line and a number (and
// a name for the pre-validation list) taken from the input: a counted line, a counted
// number, the rest the name.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "callback/number_lists.h"
#include "fuzz/fuzz_support.h"
#include "records/text_utils.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// What a key word must not run on from: a letter (upper case here) or a digit, the PC's
// accented letters too.
bool is_letter_or_digit(char c) {
    const auto b = static_cast<unsigned char>(c);
    return is_digit(c) || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
           (b >= 0x80 && b <= 0xA5) || b == 0xE1;
}

// The bad-number rule said another way: some stretch of the number, with each character
// that stands under a "?" of the line written as "?" when it is a digit (and as something
// else when not), is the line itself.
bool bad_number_reference(std::string_view line, std::string_view number) {
    if (line.empty() || line.size() > number.size()) return false;
    for (std::size_t at = 0; at + line.size() <= number.size(); ++at) {
        std::string masked(number.substr(at, line.size()));
        for (std::size_t i = 0; i < masked.size(); ++i)
            if (line[i] == '?') masked[i] = is_digit(masked[i]) ? '?' : '!';
        if (masked == line) return true;
    }
    return false;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = records::upper_case(c);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::string line = in.counted_text();
    const std::string number = in.counted_text();
    const std::string name = in.rest();

    // QRIX_BAD.FON
    const bool bad = callback::bad_number_line_matches(line, number);
    if (line.find('?') == std::string::npos)
        fuzz::check(bad == (!line.empty() && number.find(line) != std::string::npos),
                    "a line without ? matches exactly when it is a non-empty part of the number");
    fuzz::check(bad == bad_number_reference(line, number), "? stands for one digit");

    // PRE_VAL.LST
    const std::string copy = upper(line);
    const auto word = callback::key_word(copy);
    if (word) {
        fuzz::check(copy.substr(word->at, 4) == "KEY=", "a key word begins with KEY=");
        fuzz::check(word->at == 0 || !is_letter_or_digit(copy[word->at - 1]),
                    "no letter or digit stands right before it");
        for (std::size_t at = 0; at < word->at; ++at)
            fuzz::check(copy.substr(at, 4) != "KEY=" || (at > 0 && is_letter_or_digit(copy[at - 1])),
                        "it is the first KEY= that qualifies");
        fuzz::check(word->length == std::min<std::size_t>(5, copy.size() - word->at),
                    "it is KEY= and the one character after it");
        fuzz::check(word->key(copy).has_value() == (word->at + 4 < copy.size()),
                    "only a KEY= that ends the line names no key");
    } else {
        fuzz::check(!copy.starts_with("KEY="), "a line beginning with KEY= has a key word");
    }
    if (const auto key = callback::pre_validation_key(line, name, number)) {
        fuzz::check(word && word->key(copy) == key, "the key is the key word's letter");
        fuzz::check(!name.empty() && copy.find(name) != std::string::npos, "it holds the name");
        fuzz::check(!number.empty() && copy.find(number) != std::string::npos,
                    "it holds the number");
        fuzz::check(!(*key >= 'a' && *key <= 'z'), "the key letter is upper case");
        fuzz::check(callback::pre_validation_key(line + " X", name, number) == key,
                    "a word added at the end changes nothing");
        fuzz::check(callback::pre_validation_key(copy, name, number) == key,
                    "the line is matched in upper case");
    }
    const std::string words = number + " " + name + " ";
    if (word && word->key(copy) && !name.empty() && !number.empty() && upper(name) == name &&
        upper(number) == number && !callback::key_word(upper(words)))
        fuzz::check(callback::pre_validation_key(words + copy, name, number) == word->key(copy),
                    "the number and the name as words of their own match");

    // QrixFon.lst
    const std::string blanks_out = records::strip_char(' ', line);
    if (const auto rule = callback::translation_rule(line)) {
        fuzz::check(rule->prefix + "/" + rule->replacement == blanks_out,
                    "a rule is the line without blanks, divided at a slash");
        fuzz::check(rule->prefix.find('/') == std::string::npos, "divided at the first slash");
        const bool applies = callback::rule_applies(*rule, number);
        fuzz::check(applies == number.starts_with(rule->prefix), "a rule matches a prefix");
        if (applies) {
            const std::string to = callback::apply_rule(*rule, number);
            const std::string whole = rule->replacement + number.substr(rule->prefix.size());
            fuzz::check(to.size() <= 18, "a translated number has at most 18 characters");
            fuzz::check(to == whole.substr(0, 18), "the prefix is replaced, the rest kept");
        }
    } else {
        fuzz::check(line.find('/') == std::string::npos, "only a line without / is no rule");
    }

    // QRIXTRSH.FON
    const bool holds = callback::trashcan_line_holds(line, number);
    if (line.find(number) != std::string::npos)
        fuzz::check(holds, "a line holding the number counts");
    if (number.starts_with("1-") && line.starts_with(number.substr(2)))
        fuzz::check(holds, "a long-distance number counts for its line without 1-");
    if (holds && line.find(number) == std::string::npos) {
        // Then the number overlaps the "1-" put in front of the line.
        fuzz::check(number == "1" ||
                        (number.starts_with("1-") && line.starts_with(number.substr(2))) ||
                        (number.starts_with("-") && line.starts_with(number.substr(1))),
                    "a line counts only when it holds the number, or 1- and the line do");
    }
    return 0;
}
