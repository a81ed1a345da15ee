// The screening's list matchers, one line against one number, as tables.
#include "callback/number_lists.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace callback;

TEST(BadNumberLines, PatternsMatchAnywhereWithQuestionMarksForDigits) {
    const struct {
        const char* line;
        const char* number;
        bool matches;
    } cases[] = {
        {"555-123-4567", "555-123-4567", true},
        {"555-123-4567 ", "555-123-4567", false},  // a blank at the end is part of the line
        {"", "555-123-4567", false},
        {"555-", "555-123-4567", true},  // as area code ...
        {"555-", "212-555-1234", true},  // ... or as exchange
        {"555-", "5551234567", false},
        {"555-12?-4567", "555-120-4567", true},
        {"555-12?-4567", "555-129-4567", true},
        {"555-12?-4567", "555-130-4567", false},
        {"555-1?\?-4567", "555-100-4567", true},
        {"555-1?\?-4567", "555-199-4567", true},
        {"555-1?\?-4567", "555-200-4567", false},
        {"?\?\?-?\?\?-?\?\?\?", "212-555-0000", true},
        {"???", "12-34", false},             // three digits in a row are needed
        {"555?123", "555-123-4567", false},  // a "?" where the number has a dash
        {"?", "", false},
        {"ABC", "ABC-DEF", true},  // letters are compared as they stand
        {"abc", "ABC-DEF", false},
        {"1-555-123-4567-99", "555-123-4567", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bad_number_line_matches(c.line, c.number), c.matches)
            << "\"" << c.line << "\" against " << c.number;
}

TEST(PreValidationLines, NumberNameAndKeyWordStandApartInTheUpperCaseCopy) {
    const struct {
        const char* line;
        const char* name;
        const char* number;
        char key;  // 0: the line is not meant for the caller
    } cases[] = {
        {"555-222-3333 MARY JONES KEY=B", "MARY JONES", "555-222-3333", 'B'},
        {"555-222-3333 mary jones key=b", "MARY JONES", "555-222-3333", 'B'},
        {"mary jones KEY=B 555-222-3333", "mary jones", "555-222-3333", 0},  // name not upper
        {"555-222-3333 MARY JONES", "MARY JONES", "555-222-3333", 0},
        {"555-222-3333 MARY JONES KEY=", "MARY JONES", "555-222-3333", 0},  // no key letter
        {"555-222-3333 MARY JONES KEY= ", "MARY JONES", "555-222-3333", ' '},  // a blank key
        {"555-222-4444 MARY JONES KEY=B", "MARY JONES", "555-222-3333", 0},
        {"* 555-222-3333 MARY JONES KEY=B", "MARY JONES", "555-222-3333", 'B'},
        {"KEY=A 555-222-3333 MARY JONES KEY=B", "MARY JONES", "555-222-3333", 'A'},
        // Free-form lines: whatever the sysop puts between the three, blanks, tabs, commas,
        // semicolons, bars, colons or brackets.
        {"555-222-3333,MARY JONES,KEY=B", "MARY JONES", "555-222-3333", 'B'},
        {"555-222-3333\tMARY JONES\tKEY=B", "MARY JONES", "555-222-3333", 'B'},
        {"MARY JONES (555-222-3333) KEY=B", "MARY JONES", "555-222-3333", 'B'},
        {"KEY=B MARY JONES 555-222-3333", "MARY JONES", "555-222-3333", 'B'},
        {"MARY JONES;555-222-3333;KEY=B", "MARY JONES", "555-222-3333", 'B'},
        {"MARY JONES;555-222-3333;KEY=B;", "MARY JONES", "555-222-3333", 'B'},
        {"MARY JONES|555-222-3333|KEY=B", "MARY JONES", "555-222-3333", 'B'},
        {"MARY JONES 555-222-3333 (KEY=B)", "MARY JONES", "555-222-3333", 'B'},
        {"KEY=B:MARY JONES:555-222-3333", "MARY JONES", "555-222-3333", 'B'},
        // The key word is KEY= and the one character after it, whatever follows.
        {"KEY=BX 555-222-3333 MARY JONES", "MARY JONES", "555-222-3333", 'B'},
        {"KEY=BMARY JONES 555-222-3333", "MARY JONES", "555-222-3333", 0},  // name runs on
        {"555-222-3333 MARY JONES KEY==", "MARY JONES", "555-222-3333", '='},
        // No letter or digit right before KEY=: MONKEY= and 1KEY= are none, and the first
        // that qualifies is the line's, even one naming no key.
        {"555-222-3333 MARY JONES MONKEY=B", "MARY JONES", "555-222-3333", 0},
        {"555-222-3333 MARY JONES 1KEY=B", "MARY JONES", "555-222-3333", 0},
        {"555-222-3333 MARY JONES MONKEY=A KEY=B", "MARY JONES", "555-222-3333", 'B'},
        {"555-222-3333 MARY JONES MONKEY=A;KEY=B", "MARY JONES", "555-222-3333", 'B'},
        {"555-222-3333 MARY JONES KEY= KEY=B", "MARY JONES", "555-222-3333", ' '},
        {"555-222-3333 MARY JONES -KEY=B", "MARY JONES", "555-222-3333", 'B'},
        {"555-222-3333 MARY JONES,KEY=B", "MARY JONES", "555-222-3333", 'B'},
        // The name and the number outside the key word still stand apart.
        {"555-222-3333;SMITHERS;KEY=B", "SMITH", "555-222-3333", 0},
        {"555-222-33334;MARY JONES;KEY=B", "MARY JONES", "555-222-3333", 0},
        {"555-222-3333;MARY JONES;KEY=B", "B", "555-222-3333", 0},
        // The name with a boundary on each side: a first name still matches the full name.
        {"555-222-3333 MARY JONES KEY=A", "MARY", "555-222-3333", 'A'},
        {"555-222-3333 MARY JONES KEY=A", "JONES", "555-222-3333", 'A'},
        {"555-222-3333 MARY JONES KEY=A", "E", "555-222-3333", 0},
        {"555-222-3333 MARY JONES KEY=A", "ARY", "555-222-3333", 0},
        {"555-222-3333 MARY JONES KEY=A", "KEY", "555-222-3333", 0},
        {"555-222-3333 MARY JONES KEY=A", "=", "555-222-3333", 0},
        {"555-222-3333 MARY JONES KEY=A", "A", "555-222-3333", 0},
        {"555-222-3333 MARY JONES KEY=A", "KEY=A", "555-222-3333", 0},
        {"555-222-3333 MARY JONES KEY=A", "", "555-222-3333", 0},
        {"555-222-3333 MARYANNE JONES KEY=A", "MARY", "555-222-3333", 0},
        {"555-222-3333 MARY2 JONES KEY=A", "MARY", "555-222-3333", 0},
        {"555-222-3333 MARY-JONES KEY=A", "MARY", "555-222-3333", 'A'},
        {"555-222-3333 JOS\x90 KEY=A", "JOS", "555-222-3333", 0},  // an accented letter
        {"555-222-3333 MARY MARYANNE KEY=A", "MARYANNE", "555-222-3333", 'A'},
        {"555-222-3333 MARYANNE MARY KEY=A", "MARY", "555-222-3333", 'A'},  // a later place
        // The number with a boundary on each side, "1-" allowed right before it.
        {"1-555-222-3333 MARY JONES KEY=A", "MARY JONES", "555-222-3333", 'A'},
        {"(1-555-222-3333) MARY JONES KEY=A", "MARY JONES", "555-222-3333", 'A'},
        {"11-555-222-3333 MARY JONES KEY=A", "MARY JONES", "555-222-3333", 0},
        {"01-555-222-3333 MARY JONES KEY=A", "MARY JONES", "555-222-3333", 0},
        {"555-222-33334 MARY JONES KEY=A", "MARY JONES", "555-222-3333", 0},
        {"555-222-3333-1 MARY JONES KEY=A", "MARY JONES", "555-222-3333", 0},
        {"2555-222-3333 MARY JONES KEY=A", "MARY JONES", "555-222-3333", 0},
        {"9-555-222-3333 MARY JONES KEY=A", "MARY JONES", "555-222-3333", 0},
        {"555-222-3333X MARY JONES KEY=A", "MARY JONES", "555-222-3333", 'A'},
        {"1-555-222-33335 555-222-3333 MARY JONES KEY=A", "MARY JONES", "555-222-3333", 'A'},
        {"555-222-3333 MARY JONES KEY=A", "MARY JONES", "", 0},
    };
    for (const auto& c : cases) {
        const auto key = pre_validation_key(c.line, c.name, c.number);
        if (c.key == 0)
            EXPECT_FALSE(key.has_value()) << c.line << " for " << c.name;
        else
            EXPECT_EQ(key.value_or('?'), c.key) << c.line << " for " << c.name;
    }
}

TEST(TranslationRules, FirstSlashDividesBlanksAreIgnoredThePrefixMatchesAtTheStart) {
    const struct {
        const char* line;
        const char* number;
        bool applies;
        const char* result;
    } cases[] = {
        {"1-555-/", "1-555-123-4567", true, "123-4567"},
        {"1-555-/1-555-", "1-555-123-4567", true, "1-555-123-4567"},
        {" 1 - 555 - / ", "1-555-123-4567", true, "123-4567"},
        {"/9,", "1-555-123-4567", true, "9,1-555-123-4567"},
        {"/", "1-555-123-4567", true, "1-555-123-4567"},
        {"555-/", "1-555-123-4567", false, ""},  // the prefix is elsewhere in the number
        {"1-212-/", "1-555-123-4567", false, ""},
        {"1-/a/b", "1-555-1234", true, "a/b555-1234"},
        {"1-/99999999999999", "1-555-123-4567", true, "99999999999999555-"},  // cut to 18
    };
    for (const auto& c : cases) {
        const auto rule = translation_rule(c.line);
        ASSERT_TRUE(rule.has_value()) << c.line;
        EXPECT_EQ(rule_applies(*rule, c.number), c.applies) << c.line;
        if (c.applies) {
            EXPECT_EQ(apply_rule(*rule, c.number), c.result) << c.line;
        }
    }
    EXPECT_FALSE(translation_rule("1-555-").has_value()) << "a line without a slash is no rule";
    EXPECT_FALSE(translation_rule("").has_value());
}

TEST(TrashcanLines, TheEnteredNumberIsLookedForAfterALeadingOneDash) {
    const std::string line = "555-123-4567 ;DATA   JOHN SMITH                     123    03/07/92";
    EXPECT_TRUE(trashcan_line_holds(line, "555-123-4567"));
    EXPECT_TRUE(trashcan_line_holds(line, "1-555-123-4567"));
    EXPECT_FALSE(trashcan_line_holds(line, "555-123-4568"));
    EXPECT_TRUE(trashcan_line_holds(";    comment", "")) << "an empty number is in every line";
}

TEST(LongDistance, ANumberBeginningWithOneDash) {
    EXPECT_TRUE(is_long_distance("1-555-123-4567"));
    EXPECT_TRUE(is_long_distance("1-"));
    EXPECT_FALSE(is_long_distance("9,1-555-123-4567"));
    EXPECT_FALSE(is_long_distance("123-4567"));
    EXPECT_FALSE(is_long_distance("1"));
}

}  // namespace
