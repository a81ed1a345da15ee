// The records read from a sample BBS tree written by mkbbs (which has its own encoder), and
// a user record written back: only the fields changed differ on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/dos/files.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "records/config_record.h"
#include "records/message_board_record.h"
#include "records/node_status_record.h"
#include "records/short_notice_record.h"
#include "records/user_record.h"
#include "records/validation_key_record.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/build_tree.h"
#include "tools/mkbbs/description.h"

namespace {

using namespace records;
using pc::dos::RecordFile;

using testing_support::lp;

class SampleTree : public ::testing::Test {
protected:
    void SetUp() override {
        mkbbs::Description d = mkbbs::sample();
        d.drives = {{'C', dir_.path()}};
        mkbbs::build(d);
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        pc::Settings s;
        s.drives['C'] = dir_.path();
        pc::boot(s);
    }
    void TearDown() override { std::filesystem::current_path(old_cwd_); }

    template <typename Record>
    Record read(const char* dos_name, int index) {
        Record r;
        RecordFile f(Record::kSize);
        f.assign(dos_name);
        EXPECT_EQ(f.reset(), 0) << dos_name;
        EXPECT_EQ(f.seek(index), 0);
        EXPECT_EQ(f.read(r.bytes.data()), 0) << dos_name << " record " << index;
        f.close();
        return r;
    }

    testing_support::TempDir dir_;
    std::filesystem::path old_cwd_;
};

TEST_F(SampleTree, RecordsReadAsTheDescriptionGaveThem) {
    const auto status = read<NodeStatusRecord>("C:\\BBS\\Status.dat", 0);
    EXPECT_EQ(status.bbs_name(), "The Friendly Fox BBS");
    EXPECT_EQ(status.sysop_name(), "Fred Fox");
    EXPECT_EQ(status.first_data_dir(), "C:\\BBS\\DATA\\");
    EXPECT_EQ(status.second_data_dir(), "C:\\BBS\\DATA2\\");
    EXPECT_EQ(status.return_label(), "MAINMENU");
    EXPECT_EQ(truncate_toward_zero(status.real48_at(NodeStatusRecord::kShownReal3551)), 10452);
    EXPECT_EQ(status.u16_at(NodeStatusRecord::kShownWord3585), 214);

    const auto reference = read<UserRecord>("C:\\BBS\\DATA\\User.lst", 0);
    const auto caller = read<UserRecord>("C:\\BBS\\DATA\\User.lst", 123);
    EXPECT_EQ(caller.real_name(), "JOHN SMITH");
    EXPECT_EQ(caller.voice_phone(), "555-123-4567");
    EXPECT_EQ(caller.password(), "SECRET");
    EXPECT_EQ(caller.number(), 123);
    EXPECT_EQ(caller.minutes_used(), 15);
    EXPECT_EQ(caller.security_level(), reference.security_level());
    EXPECT_EQ(caller.option_bits().bits, (1u << 3) | (1u << 17));
    EXPECT_EQ(truncate_toward_zero(caller.real48_at(UserRecord::kShownReal446)), 1024);

    const auto key = read<ValidationKeyRecord>("C:\\BBS\\DATA\\Validate.dat", 0);
    EXPECT_EQ(key.key_char(), '~');
    EXPECT_EQ(key.security_level(), 50);
    EXPECT_EQ(key.flags().letters(), "AB");
    EXPECT_EQ(read<ValidationKeyRecord>("C:\\BBS\\DATA\\Validate.dat", 2).key_char(), 'B');

    EXPECT_FALSE(read<MessageBoardRecord>("C:\\BBS\\DATA\\MBOARDS.DAT", 0).is_email_board());
    const auto email = read<MessageBoardRecord>("C:\\BBS\\DATA\\MBOARDS.DAT", 1);
    EXPECT_TRUE(email.is_email_board());
    EXPECT_EQ(email.board_directory(), "C:\\BBS\\MSGS\\EMAIL\\");

    EXPECT_EQ(read<ShortNoticeRecord>("C:\\BBS\\DATA\\SHORTMSG.DAT", 0).notice_user(), 1);

    const auto config = read<ConfigRecord>("C:\\DOOR\\QRIX100.DAT", 0);
    EXPECT_EQ(config.bytes, ConfigRecord::defaults().bytes);
}

TEST_F(SampleTree, UserRecordWrittenBackChangesOnlyItsChangedFields) {
    const std::string host_file = dir_ / "BBS/DATA/USER.LST";
    const std::string before = testing_support::read_file(host_file);

    auto caller = read<UserRecord>("C:\\BBS\\DATA\\User.lst", 123);
    caller.set_security_level(50);
    caller.set_data_phone("555-123-4567");
    RecordFile f(UserRecord::kSize);
    f.assign("C:\\BBS\\DATA\\User.lst");
    ASSERT_EQ(f.reset(pc::dos::kOpenReadWriteDenyNone), 0);
    ASSERT_EQ(f.seek(123), 0);
    ASSERT_EQ(f.write(caller.bytes.data()), 0);
    ASSERT_EQ(f.close(), 0);

    const std::string after = testing_support::read_file(host_file);
    ASSERT_EQ(after.size(), before.size());
    const std::size_t record = 585 * 123;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const std::size_t at = i - record;
        const bool changed_field = i >= record && ((at >= 243 && at <= 255) || at == 497);
        if (!changed_field) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(after.substr(record + 243, 13), lp(12, "555-123-4567"));
    EXPECT_EQ(after[record + 497], 50);
}

}  // namespace
