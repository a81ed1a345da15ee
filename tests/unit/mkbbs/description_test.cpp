// Reading description texts: sections, file contents, caret notation, reading on top of the
// sample, and the errors a description can hold.
#include "tools/mkbbs/description.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace mkbbs;

TEST(Description, SectionsFillTheDescription) {
    const Description d = parse_description(R"(
# a comment
[bbs]
drive = c: /srv/bbs
drive = D: relative/dir
bbs_dir = C:\KIV
door_dir = D:\DOOR
user_lst = second
shortmsg_dat = none

[status]
bbs_name = Foxes ^^ Hounds
sysop_name = Fred

[user 7]
real_name = ANN
security_level = 0x0A

[key ~]
security_level = 50
[key A]
flags = AB

[board]
board_marker_a = 1
[board]
board_directory = C:\MAIL\

[notice]
notice_user = 7

[config]
log_level = 2

[file QRIXOPEN.MSG]
|Hello ^UR
|
   # comments and blank lines inside a file are skipped

|^[[0m
[file C:\KIV\RULES.TXT]
|x
)");
    EXPECT_EQ(d.drives.at('C'), "/srv/bbs");
    EXPECT_EQ(d.drives.at('D'), "relative/dir");
    EXPECT_EQ(d.bbs_dir, "C:\\KIV");
    EXPECT_EQ(d.door_dir, "D:\\DOOR");
    EXPECT_EQ(d.user_lst, Place::second);
    EXPECT_EQ(d.validate_dat, Place::first);
    EXPECT_EQ(d.shortmsg_dat, Place::none);
    EXPECT_EQ(d.status.get("bbs_name"), "Foxes ^ Hounds");
    EXPECT_EQ(d.users.at(7).get("security_level"), "0x0A");
    ASSERT_EQ(d.keys.size(), 2u);
    EXPECT_EQ(d.keys[0].key_char, '~');
    EXPECT_EQ(d.keys[1].fields.get("flags"), "AB");
    ASSERT_EQ(d.boards.size(), 2u);
    EXPECT_EQ(d.boards[1].get("board_directory"), "C:\\MAIL\\");
    ASSERT_EQ(d.notices.size(), 1u);
    EXPECT_EQ(d.config.get("log_level"), "2");
    ASSERT_EQ(d.files.size(), 2u);
    EXPECT_EQ(d.files[0].name, "QRIXOPEN.MSG");
    EXPECT_EQ(d.files[0].bytes, "Hello \x15R\r\n\r\n\x1B[0m\r\n");
    EXPECT_EQ(d.files[1].name, "C:\\KIV\\RULES.TXT");
}

TEST(Description, ReadOnTopOfTheSample) {
    const Description base = sample();
    const Description d = parse_description(R"(
[user 123]
security_level = 20
[key ~]
security_level = 99
[file qrix_bad.fon]
|555-123-4567
[omit pre_val.lst]
[config]
log_level = 2
)",
                                            base);
    EXPECT_EQ(d.users.at(123).get("security_level"), "20");
    EXPECT_EQ(d.users.at(123).get("real_name"), "JOHN SMITH");
    EXPECT_EQ(d.keys.size(), base.keys.size());  // the sample's key ~ changed, none added
    EXPECT_EQ(d.keys[0].fields.get("security_level"), "99");
    ASSERT_NE(d.find_file("QRIX_BAD.FON"), nullptr);
    EXPECT_EQ(d.find_file("QRIX_BAD.FON")->bytes, "555-123-4567\r\n");
    EXPECT_EQ(d.find_file("PRE_VAL.LST"), nullptr);
    EXPECT_NE(base.find_file("PRE_VAL.LST"), nullptr);
    EXPECT_EQ(d.files.size(), base.files.size() - 1);
}

TEST(Description, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"x = 1", "line 1: a setting before the first section"},
        {"[bbs]\nlogin = 2", "line 2: unknown setting login in [bbs]"},
        {"[bbs]\nuser_lst = third", "line 2: third: expected first, second, both or none"},
        {"[bbs]\ndrive = C /x", "line 2: drive = C /x: expected L: HOSTDIR"},
        {"[status]\n\nbbs_nam = X", "line 3: unknown field bbs_nam"},
        {"[status\n", "line 1: a section header ends with ]"},
        {"[users 1]", "line 1: unknown section [users 1]"},
        {"[user]", "line 1: [user N] needs a user number from 0 to 32767"},
        {"[user 40000]", "line 1: [user N] needs a user number from 0 to 32767"},
        {"[key AB]", "line 1: [key C] needs one key character"},
        {"[config] x", "line 1: a section header ends with ]"},
        {"[config x]", "line 1: [config] takes no argument"},
        {"[config]\nlog_level", "line 2: expected field = value"},
        {"[config]\nlog_level = 256", "line 2: log_level = 256: out of range"},
        {"[config]\nlog_level = two", "line 2: log_level = two: not a number"},
        {"[config]\nsend_beeps = maybe", "line 2: send_beeps = maybe: not a boolean"},
        {"[config]\nvalidation_key = AB", "line 2: validation_key = AB: not one character"},
        {"[config]\nopening_screen = NINECHARS",
         "line 2: opening_screen = NINECHARS: too long for the field"},
        {"[user 1]\nflags = Ab", "line 2: flags = Ab: letters A to Z only"},
        {"[user 1]\noption_bits = 3 24", "line 2: option_bits = 24: out of range"},
        {"[user 1]\nnumber = 40000", "line 2: number = 40000: out of range"},
        {"[user 1]\nu16@584 = 1", "line 2: u16@584: past the end of the record"},
        {"[user 1]\nword@4 = 1", "line 2: unknown field type word in word@4"},
        {"[user 1]\nreal@446 = 1e999", "line 2: real@446 = 1e999: not a number"},
        {"[user 1]\nreal@446 = 1e60", "line 2: real@446 = 1e60: out of range"},
        {"[file X]\nnot a file line", "line 2: a line of a file begins with |"},
        {"[file]", "line 1: [file NAME] needs a name"},
    };
    for (const Case& c : cases) {
        try {
            parse_description(c.text);
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const DescriptionError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u)
                << c.text << "\n  gave: " << e.what();
        }
    }
}

TEST(Description, CaretNotation) {
    struct Case {
        const char* text;
        std::string want;
    } cases[] = {
        {"^U^S^T", "\x15\x13\x14"},
        {"^[[1m", "\x1B[1m"},
        {"^@", std::string(1, '\0')},
        {"^_", "\x1F"},
        {"^^", "^"},
        {"^U^^", "\x15^"},
        {"^a", "^a"},
        {"a^", "a^"},
        {"^^U", "^U"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_carets(c.text), c.want) << c.text;
}

}  // namespace
