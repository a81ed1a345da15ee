// The dialer's reading of a modem result: numeric result codes and the words of step D.
#include <gtest/gtest.h>

#include "callback/dialer.h"

namespace {

using callback::NumericMeaning;
using callback::ResultMeaning;

TEST(ModemResults, NumericResultsAreBlanksThenDigitsAlone) {
    const struct {
        const char* text;
        bool numeric;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"  12", true, 12},
        {"007", true, 7},
        {"", false, -1},
        {"   ", false, -1},
        {"1 ", false, -1},
        {"1a", false, -1},
        {"-1", false, -1},
        {"CONNECT", false, -1},
        // A long number stays large instead of wrapping round to a code.
        {"4294967297", true, 429496},
    };
    for (const auto& c : cases) {
        int value = -1;
        EXPECT_EQ(callback::numeric_result(c.text, &value), c.numeric) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ModemResults, EachResultMeansWhatTheJudgeActsOn) {
    const struct {
        const char* text;
        NumericMeaning numeric;
        int ignored_words;
        bool connect, no_connection, ringing, ring;
    } cases[] = {
        {"1", NumericMeaning::connection, 0, false, false, false, false},
        {"25", NumericMeaning::connection, 0, false, false, false, false},
        {"3", NumericMeaning::no_connection, 0, false, false, false, false},
        {"6", NumericMeaning::ignored, 0, false, false, false, false},
        {"4", NumericMeaning::reset_modem, 0, false, false, false, false},
        {" 11", NumericMeaning::read_again, 0, false, false, false, false},
        {"14", NumericMeaning::none, 0, false, false, false, false},
        {"CONNECT 2400/ARQ", NumericMeaning::none, 0, true, false, false, false},
        {"NO CARRIER", NumericMeaning::none, 0, false, true, false, false},
        {"BUSY", NumericMeaning::none, 0, false, true, false, false},
        {"NO ANSWER", NumericMeaning::none, 0, false, true, false, false},
        {"VOICE", NumericMeaning::none, 0, false, true, false, false},
        {"OK", NumericMeaning::none, 1, false, false, false, false},
        {"OK OK", NumericMeaning::none, 0, false, false, false, false},  // OK only alone
        {"NO DIALTONE ERROR", NumericMeaning::none, 2, false, false, false, false},
        {"RINGING", NumericMeaning::none, 0, false, false, true, false},
        {"RING", NumericMeaning::none, 0, false, false, false, true},
        {"CONNECT BUSY", NumericMeaning::none, 0, true, true, false, false},
        {"connect", NumericMeaning::none, 0, false, false, false, false},  // words are upper case
    };
    for (const auto& c : cases) {
        const ResultMeaning m = callback::result_meaning(c.text);
        EXPECT_EQ(m.numeric, c.numeric) << c.text;
        EXPECT_EQ(m.ignored_words, c.ignored_words) << c.text;
        EXPECT_EQ(m.connect, c.connect) << c.text;
        EXPECT_EQ(m.no_connection, c.no_connection) << c.text;
        EXPECT_EQ(m.ringing, c.ringing) << c.text;
        EXPECT_EQ(m.ring, c.ring) << c.text;
    }
}

}  // namespace
