// The files mkbbs writes, checked against bytes written out by hand at the offsets of the
// host's and the door's layouts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/build_tree.h"
#include "tools/mkbbs/description.h"
#include "tools/mkbbs/record_images.h"

namespace {

using namespace mkbbs;
using testing_support::host_exists;
using testing_support::read_file;
using testing_support::TempDir;

using testing_support::lp;

std::string bytes(const char* s, std::size_t n) { return std::string(s, n); }

class Tree : public ::testing::Test {
protected:
    Description with_drive(Description d) {
        d.drives = {{'C', dir_.path()}};
        return d;
    }
    std::string file(const std::string& rel) { return read_file(dir_ / rel); }

    TempDir dir_;
};

const char* kSmall = R"(
[bbs]
bbs_dir = C:\BBS
door_dir = C:\DOOR
[status]
bbs_name = Fox BBS
sysop_name = Fred Fox
first_data_dir = C:\BBS\DATA\
second_data_dir = C:\BBS\DATA2\
return_label = MAIN
string@0 = Welcome
u8@856 = 3
u16@3585 = 0x1234
real@3551 = 100
[user 0]
security_level = 10
[user 2]
real_name = JOHN SMITH
location = TOWN
sysop_comment = note
password = SECRET
voice_phone = 555-123-4567
data_phone = 123-4567
minutes_used = 258
key_value_1 = 1
key_value_2 = 2
key_value_3 = 65535
security_level = 20
download_security_level = 21
flags = AZ
option_bits = 0 15 23
[key B]
security_level = 80
download_security_level = 81
key_value_1 = 0x0102
key_value_2 = 3
key_value_3 = 4
flags = H
option_bits = 1
[board]
board_marker_a = 1
board_marker_b = 1
board_directory = C:\MAIL\
messages = 3 10
[notice]
notice_user = -2
notice_text = Hi
)";

TEST_F(Tree, HostRecordsAtTheirOffsets) {
    build(with_drive(parse_description(kSmall)));

    const std::string status = file("BBS/STATUS.DAT");
    ASSERT_EQ(status.size(), 6253u);
    EXPECT_EQ(status.substr(0, 8), lp(7, "Welcome"));
    EXPECT_EQ(status.substr(762, 14), lp(13, "C:\\BBS\\DATA2\\"));
    EXPECT_EQ(status.substr(814, 13), lp(12, "C:\\BBS\\DATA\\"));
    EXPECT_EQ(status.substr(856, 1), "\x03");
    EXPECT_EQ(status.substr(858, 8), lp(7, "Fox BBS"));
    EXPECT_EQ(status.substr(909, 9), lp(8, "Fred Fox"));
    EXPECT_EQ(status.substr(1004, 5), lp(4, "MAIN"));
    EXPECT_EQ(status.substr(3551, 6), bytes("\x87\x00\x00\x00\x00\x48", 6));
    EXPECT_EQ(status.substr(3585, 2), "\x34\x12");

    const std::string users = file("BBS/DATA/USER.LST");
    ASSERT_EQ(users.size(), 3u * 585);
    EXPECT_EQ(users[497], 10);
    EXPECT_EQ(users.substr(585 + 464, 2), bytes("\x01\x00", 2));  // a user's number is its record's
    const std::string u = users.substr(2 * 585, 585);
    const std::pair<std::size_t, std::string> fields[] = {
        {37, lp(10, "JOHN SMITH")},
        {136, lp(4, "TOWN")},
        {167, lp(4, "note")},
        {202, lp(6, "SECRET")},
        {219, lp(12, "555-123-4567")},
        {243, lp(8, "123-4567")},
        {464, bytes("\x02\x00", 2)},
        {482, bytes("\x02\x01", 2)},
        {484, bytes("\x01\x00", 2)},
        {488, bytes("\x02\x00", 2)},
        {490, "\xFF\xFF"},
        {497, "\x14\x15"},
        {509, bytes("\x02\x00\x00\x04", 4)},
        {513, "\x01\x80\x80"},
    };
    for (const auto& [offset, want] : fields)
        EXPECT_EQ(u.substr(offset, want.size()), want) << "USER.LST byte " << offset;

    const std::string key = file("BBS/DATA/VALIDATE.DAT");
    ASSERT_EQ(key.size(), 179u);
    EXPECT_EQ(key[0], 'B');
    EXPECT_EQ(key.substr(162, 15),
              bytes("\x50\x51\x02\x01\x03\x00\x04\x00\x00\x01\x00\x00\x02\x00\x00", 15));

    const std::string board = file("BBS/DATA/MBOARDS.DAT");
    ASSERT_EQ(board.size(), 505u);
    EXPECT_EQ(board.substr(65, 2), "\x01\x01");
    EXPECT_EQ(board.substr(68, 9), lp(8, "C:\\MAIL\\"));

    const std::string notice = file("BBS/DATA/SHORTMSG.DAT");
    ASSERT_EQ(notice.size(), 163u);
    EXPECT_EQ(notice.substr(0, 3), lp(2, "Hi"));
    EXPECT_EQ(notice.substr(161, 2), "\xFE\xFF");

    // Every byte no setting names is 0.
    EXPECT_EQ(status.substr(8, 754), std::string(754, '\0'));
    EXPECT_EQ(u.substr(256, 190), std::string(190, '\0'));
}

TEST_F(Tree, BoardMessagesAreStoredMessages) {
    build(with_drive(parse_description(kSmall)));
    EXPECT_TRUE(host_exists(dir_ / "BBS/DATA2"));
    EXPECT_FALSE(host_exists(dir_ / "MAIL/1.MSG"));
    const std::string msg = file("MAIL/10.MSG");
    ASSERT_EQ(msg.size(), 190u + 21);
    EXPECT_EQ(msg.substr(0, 36), "Fred Fox" + std::string(28, ' '));
    EXPECT_EQ(msg.substr(36, 36), "ALL" + std::string(33, ' '));
    EXPECT_EQ(msg.substr(72, 10), "Message 10");
    EXPECT_EQ(msg.substr(144, 20), "03/01/92 12:00:00   ");
    EXPECT_EQ(msg.substr(164, 26), std::string(26, '\0'));
    EXPECT_EQ(msg.substr(190), "This is message 10.\r\n");
    EXPECT_TRUE(host_exists(dir_ / "MAIL/3.MSG"));
}

TEST_F(Tree, ConfigurationDefaultsAndSettings) {
    const std::string want = testing_support::default_config_bytes();

    Description d = with_drive(parse_description(kSmall));
    build(d);
    EXPECT_EQ(file("DOOR/QRIX100.DAT"), want);

    // Settings go over the defaults: a shorter string leaves the default's later characters.
    d.config.set("hangup_type", "0x04");
    d.config.set("rules_downloadable", "yes");
    d.config.set("rules_file", "R.TXT");
    build(d);
    const std::string got = file("DOOR/QRIX100.DAT");
    EXPECT_EQ(got.substr(158, 5), bytes("\x01\x02\x00\x01\x04", 5));
    EXPECT_EQ(got.substr(218, 12), lp(5, "R.TXT") + "ES.TXT");
}

TEST(TreePlacement, DataFilesGoWhereThePlacementSays) {
    struct Case {
        Place where;
        bool in_first, in_second;
    } cases[] = {
        {Place::first, true, false},
        {Place::second, false, true},
        {Place::both, true, true},
        {Place::none, false, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Description d = parse_description(kSmall);
        d.drives = {{'C', dir.path()}};
        d.user_lst = d.validate_dat = d.mboards_dat = d.shortmsg_dat = c.where;
        build(d);
        for (const char* name : {"USER.LST", "VALIDATE.DAT", "MBOARDS.DAT", "SHORTMSG.DAT"}) {
            EXPECT_EQ(host_exists(dir / (std::string("BBS/DATA/") + name)), c.in_first) << name;
            EXPECT_EQ(host_exists(dir / (std::string("BBS/DATA2/") + name)), c.in_second) << name;
        }
    }
}

TEST_F(Tree, DoorFilesAndPathErrors) {
    Description d = with_drive(sample());
    d.put_file("C:\\BBS\\GSZ.EXE", "MZ");
    const std::vector<std::string> written = build(d);
    EXPECT_EQ(file("DOOR/QRIXFON.LST"), "1-555-/\r\n");
    // clang-format off
    const std::string opening = "\x0C\r\n" "   Welcome to \x13" "B, \x15" "U!\r\n";
    // clang-format on
    EXPECT_EQ(file("DOOR/QRIXOPEN.MSG").substr(0, opening.size()), opening);
    EXPECT_EQ(file("BBS/GSZ.EXE"), "MZ");
    EXPECT_EQ(written.front(), dir_ / "BBS/STATUS.DAT");
    EXPECT_TRUE(host_exists(dir_ / "BBS/MSGS/EMAIL"));

    EXPECT_EQ(host_path(d, "c:\\BBS\\DATA\\"), dir_ / "BBS/DATA");
    EXPECT_THROW(host_path(d, "\\BBS"), DescriptionError);
    EXPECT_THROW(host_path(d, "D:\\BBS"), DescriptionError);

    Description no_data = d;
    no_data.status.set("second_data_dir", "");
    no_data.user_lst = Place::second;
    EXPECT_THROW(build(no_data), DescriptionError);
}

TEST(Real48Encoder, HandWrittenBytes) {
    struct Case {
        double value;
        std::string bytes;
    } cases[] = {
        {0.0, bytes("\x00\x00\x00\x00\x00\x00", 6)},
        {1.0, bytes("\x81\x00\x00\x00\x00\x00", 6)},
        {0.5, bytes("\x80\x00\x00\x00\x00\x00", 6)},
        {-2.5, bytes("\x82\x00\x00\x00\x00\xA0", 6)},
        {100.0, bytes("\x87\x00\x00\x00\x00\x48", 6)},
        // 1 + 3 * 2^-12 times 2^10: the fraction 3 * 2^27.
        {1024.75, bytes("\x8B\x00\x00\x00\x18\x00", 6)},
    };
    for (const Case& c : cases) EXPECT_EQ(real48_bytes(c.value), c.bytes) << c.value;
    EXPECT_THROW(real48_bytes(1e300), DescriptionError);
}

}  // namespace

namespace {

// A tree is written whole or not at all: a failure late in the writing (the door's
// directory cannot be made) or a description error leaves the host as it was.
TEST(TreeWriting, AFailureLeavesNothingBehind) {
    TempDir dir;
    Description d = sample();
    d.drives = {{'C', dir.path()}};
    testing_support::write_file(dir / "DOOR", "a file where the door's directory should be");
    testing_support::write_file(dir / "BBS/STATUS.DAT", "the host's own");
    EXPECT_THROW(build(d), BuildError);
    EXPECT_EQ(read_file(dir / "BBS/STATUS.DAT"), "the host's own") << "not replaced";
    EXPECT_FALSE(host_exists(dir / "BBS/DATA")) << "no directory made";
    EXPECT_FALSE(host_exists(dir / "BBS/STATUS.DAT.mkbbs-new"));
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 3u) << "DOOR, BBS and BBS/STATUS.DAT, as they were";

    Description bad = sample();
    bad.drives = {{'C', dir.path() + "/other"}};
    bad.user(5).set("security_level", "300");  // no 8-bit number
    EXPECT_THROW(build(bad), DescriptionError);
    EXPECT_FALSE(host_exists(dir / "other"));
}

}  // namespace
