// The screen-file macros and proper_case.
#include <gtest/gtest.h>

#include <string>

#include "console/screen_display.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "session/run.h"

namespace {

using console::proper_case;
using console::substitute_codes;

TEST(ProperCase, FirstLetterOfEveryWord) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"JOHN SMITH", "John Smith"},
        {"JOHN O'BRIEN", "John O'Brien"},
        {"mary-ann", "Mary-Ann"},
        {"123abc", "123Abc"},
        {"", ""},
        {"  two  blanks", "  Two  Blanks"},
        {"R2D2 UNIT", "R2d2 Unit"},
        {"\x81"
         "ber",
         "\x81"
         "Ber"},
    };
    for (const Case& c : cases) EXPECT_EQ(proper_case(c.in), c.out) << c.in;
}

class ScreenMacros : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Settings s;
        s.virtual_clock = true;
        pc::boot(s);
        session::reset();
        session::run.local_mode = true;  // nothing goes to a port
        using records::UserRecord;
        auto& u = session::run.user;
        u = UserRecord{};
        u.set_string_at(UserRecord::kRealName, "JOHN SMITH");
        u.set_string_at(UserRecord::kLocation, "SPRINGFIELD, IL");
        u.set_string_at(UserRecord::kVoicePhone, "555-123-4567");
        u.set_u8_at(UserRecord::kShownByte500, 3);
        u.set_u8_at(UserRecord::kShownByte501, 14);
        u.set_u8_at(UserRecord::kSecurityLevel, 10);
        u.set_s16_at(UserRecord::kNumber, -2);
        u.set_u16_at(UserRecord::kShownWord198, 65535);
        u.set_real48_at(UserRecord::kShownReal446, 1024.75);
        u.set_real48_at(UserRecord::kShownReal452, -7.9);
        using records::NodeStatusRecord;
        auto& st = session::run.node_status;
        st = NodeStatusRecord{};
        st.set_string_at(NodeStatusRecord::kBbsName, "The Friendly Fox BBS");
        st.set_string_at(NodeStatusRecord::kSysopName, "Fred Fox");
        st.set_string_at(NodeStatusRecord::kFirstDataDir, "C:\\BBS\\DATA\\");
        st.set_u16_at(NodeStatusRecord::kShownWord3585, 214);
        session::run.dial_number = "123-4567";
        session::run.entered_password = "SECRET";
    }
};

TEST_F(ScreenMacros, CodesAreReplacedByTheirFields) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Hello \x15R", "Hello John Smith\n"},
        {"Hi \x15U!", "Hi John!\n"},
        {"\x15u \x15r", "John John Smith\n"},  // letters compare upper-cased
        {"\x15X", "3/14\n"},
        {"\x15S/\x15#/\x15L", "10/-2/65535\n"},
        {"\x15"
         "6 \x15"
         "4",
         "1024 -7\n"},  // reals truncated toward zero
        {"\x15P at \x15"
         "C",
         "555-123-4567 at SPRINGFIELD, IL\n"},
        {"\x13"
         "B by \x13S",
         "The Friendly Fox BBS by Fred Fox\n"},
        {"\x13G \x13"
         "5 \x13H",
         "C:\\BBS\\DATA\\ 214 214\n"},
        {"dial \x14V", "dial 123-4567\n"},
        {"pw \x14p.", "pw SECRET.\n"},
        {"unknown \x15Q\x13q\x14Z!", "unknown !\n"},
        {"at the end \x15", "at the end \n"},
        {"no codes", "no codes\n"},
        {"", "\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(substitute_codes(c.in), c.out) << c.in;
}

TEST_F(ScreenMacros, TheTypedPasswordIsInserted) {
    EXPECT_EQ(substitute_codes("pw=\x14P;"), "pw=SECRET;\n");
    EXPECT_EQ(substitute_codes("pw=\x14p;"), "pw=SECRET;\n");
}

TEST_F(ScreenMacros, UForAOneWordNameIsEmpty) {
    session::run.user.set_string_at(records::UserRecord::kRealName, "CHER");
    EXPECT_EQ(substitute_codes("[\x15U]"), "[]\n");
}

TEST_F(ScreenMacros, InsertedValuesAreScannedAgain) {
    // A Ctrl-T value holding a Ctrl-U code is expanded by the later step.
    session::run.dial_number = "\x15R";
    EXPECT_EQ(substitute_codes("\x14V"), "John Smith\n");
}

TEST_F(ScreenMacros, AValueThatNamesItselfIsExpandedABoundedNumberOfTimes) {
    session::run.dial_number = "x\x14V";  // V gives a text holding V again
    const std::string out = substitute_codes("\x14V");
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find('\x14'), std::string::npos) << "no code is left in the text";
    EXPECT_GT(out.size(), 10u);
}

TEST_F(ScreenMacros, AFormFeedCodeTakesTheNextCharacterAndASecondStays) {
    EXPECT_EQ(substitute_codes("\x0cXab\x0c"
                               "cd"),
              "ab\x0c"
              "cd\n");
}

TEST_F(ScreenMacros, LongResultsAreCutAt255) {
    session::run.node_status.set_string_at(records::NodeStatusRecord::kBbsName,
                                           std::string(40, 'B'));
    const std::string line = std::string(230, '.') +
                             "\x13"
                             "B";
    const std::string out = substitute_codes(line);
    EXPECT_EQ(out.size(), 256u) << "255 characters and the line end";
    EXPECT_EQ(out.substr(230, 25), std::string(25, 'B'));
    EXPECT_EQ(out.back(), '\n');
}

}  // namespace
