// Short notices: records appended to the host's SHORTMSG.DAT in the first data directory
// that has it, never a new file.
#include "validation/short_notice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/unit/validation/validation_rig.h"

namespace {

using testing_support::host_exists;
using testing_support::read_file;
using testing_support::write_file;

// One 163-byte record as the host stores it: the length byte, the text, zeros up to 161,
// the user's number as a little-endian word.
std::string notice_record(const std::string& text, int user) {
    std::string r(163, '\0');
    r[0] = static_cast<char>(text.size());
    r.replace(1, text.size(), text);
    r[161] = static_cast<char>(user & 0xFF);
    r[162] = static_cast<char>((user >> 8) & 0xFF);
    return r;
}

class ShortNotice : public validation_rig::Rig {
protected:
    std::string first() const { return host("C:\\BBS\\DATA\\SHORTMSG.DAT"); }
    std::string second() const { return host("C:\\BBS\\DATA2\\SHORTMSG.DAT"); }
};

TEST_F(ShortNotice, NoticesGoToTheFirstDataDirectoryThatHasTheFile) {
    struct Case {
        mkbbs::Place place;
        bool first_gets_them;
    } cases[] = {
        {mkbbs::Place::first, true}, {mkbbs::Place::both, true}, {mkbbs::Place::second, false}};
    const std::string long_text(170, 'n');
    for (const Case& c : cases) {
        std::filesystem::remove(first());
        std::filesystem::remove(second());
        bbs.shortmsg_dat = c.place;
        build();
        const std::string target = c.first_gets_them ? first() : second();
        const std::string before = read_file(target);
        const std::string other_before = read_file(c.first_gets_them ? second() : first());
        ASSERT_EQ(before.size(), 163u) << "the sample's one notice";

        EXPECT_TRUE(validation::add_short_notice(123, "Welcome to \"The Friendly Fox BBS\""));
        EXPECT_TRUE(validation::add_short_notice(-2, long_text));
        EXPECT_EQ(read_file(target), before +
                                         notice_record("Welcome to \"The Friendly Fox BBS\"", 123) +
                                         notice_record(long_text.substr(0, 160), -2));
        EXPECT_EQ(read_file(c.first_gets_them ? second() : first()), other_before);
    }
}

TEST_F(ShortNotice, AnEmptyFileGetsItsFirstRecordAtTheStart) {
    bbs.notices.clear();
    build();
    ASSERT_EQ(read_file(first()), "");
    EXPECT_TRUE(validation::add_short_notice(124, "hello"));
    EXPECT_EQ(read_file(first()), notice_record("hello", 124));
}

TEST_F(ShortNotice, NoFileAnywhereIsRefusedAndNothingIsCreated) {
    bbs.shortmsg_dat = mkbbs::Place::none;
    build();
    EXPECT_FALSE(validation::add_short_notice(123, "hello"));
    EXPECT_FALSE(host_exists(first()));
    EXPECT_FALSE(host_exists(second()));
}

}  // namespace
