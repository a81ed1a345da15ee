// The modem result judge of the dialer: numeric_result and the meaning of a result text
// (its numeric code and the words of step D), on any text.
#include <cstdint>
#include <string>
#include <string_view>

#include "callback/dialer.h"
#include "fuzz/fuzz_support.h"

namespace {

using callback::NumericMeaning;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool has(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view result(reinterpret_cast<const char*>(data), size);

    // numeric_result: blanks, then one or more digits, then nothing else.
    const std::size_t first = result.find_first_not_of(' ');
    const std::string_view digits =
        first == std::string_view::npos ? std::string_view{} : result.substr(first);
    bool all_digits = !digits.empty();
    for (char c : digits) all_digits = all_digits && is_digit(c);
    int value = -1;
    const bool numeric = callback::numeric_result(result, &value);
    fuzz::check(numeric == all_digits, "a numeric result is blanks then digits alone");
    if (numeric) {
        // The exact value while it is small; any longer number stays large, so that it
        // can never be taken for one of the codes the modem sends.
        std::int64_t exact = 0;
        bool large = false;
        for (char c : digits) {
            exact = exact * 10 + (c - '0');
            if (exact >= 100000) large = true;
            if (large) break;
        }
        fuzz::check(large ? value >= 100000 : value == exact, "the value of a numeric result");
    } else {
        fuzz::check(value == -1, "a text that is no number leaves the value alone");
    }

    const callback::ResultMeaning m = callback::result_meaning(result);
    if (!numeric) fuzz::check(m.numeric == NumericMeaning::none, "only numbers have a code");
    if (numeric && value > 25) fuzz::check(m.numeric == NumericMeaning::none, "no code past 25");
    if (numeric) {
        fuzz::check(m.ignored_words == 0 && !m.connect && !m.no_connection && !m.ringing && !m.ring,
                    "a number holds no words");
    }
    fuzz::check(m.ignored_words >= 0 && m.ignored_words <= 2,
                "OK alone excludes ERROR, so at most two words are ignored");
    fuzz::check(m.connect == has(result, "CONNECT"), "CONNECT anywhere is a connection");
    fuzz::check(m.ringing == has(result, "RINGING"), "RINGING anywhere reads on");
    fuzz::check(m.ring == (result == "RING"), "RING counts only alone");
    fuzz::check(m.no_connection == (has(result, "BUSY") || has(result, "NO ANSWER") ||
                                    has(result, "VOICE") || has(result, "NO CARRIER")),
                "the words of a failed call");
    if (has(result, "NO DIAL") && has(result, "ERROR"))
        fuzz::check(m.ignored_words == 2, "NO DIAL and ERROR count twice");
    return 0;
}
