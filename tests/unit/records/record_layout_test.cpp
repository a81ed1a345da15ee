// The record layouts against bytes written out by hand: every accessor at its offset, every
// write touching only its own field's bytes, and the configuration's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/config_record.h"
#include "records/message_board_record.h"
#include "records/node_status_record.h"
#include "records/short_notice_record.h"
#include "records/stored_message_header.h"
#include "records/user_record.h"
#include "records/validation_key_record.h"
#include "tests/support/fixtures.h"

namespace {

using namespace records;

using testing_support::lp;

// Every byte different and none zero, so a stray write shows wherever it lands.
template <typename Record>
Record patterned() {
    Record r;
    for (std::size_t i = 0; i < Record::kSize; ++i)
        r.bytes[i] = static_cast<std::uint8_t>((i * 37 + 11) % 251 + 1);
    return r;
}

template <typename Record>
void put(Record& r, std::size_t offset, const std::string& bytes) {
    std::copy(bytes.begin(), bytes.end(), r.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

template <typename Record>
struct Write {
    const char* field;
    std::function<void(Record&)> apply;
    std::size_t offset;  // where the bytes below must appear
    std::string bytes;
};

// Applies each write to a patterned record: its bytes must appear at its offset and every
// other byte of the record must stay as it was.
template <typename Record>
void expect_writes(const std::vector<Write<Record>>& writes) {
    for (const Write<Record>& w : writes) {
        const Record before = patterned<Record>();
        Record r = before;
        w.apply(r);
        Record want = before;
        put(want, w.offset, w.bytes);
        for (std::size_t i = 0; i < Record::kSize; ++i)
            ASSERT_EQ(r.bytes[i], want.bytes[i]) << w.field << ": byte " << i;
    }
}

TEST(UserRecordLayout, WritesTouchOnlyTheirField) {
    expect_writes<UserRecord>({
        {"sysop_comment", [](UserRecord& u) { u.set_sysop_comment("Quorix| 555"); }, 167,
         lp(11, "Quorix| 555")},
        {"sysop_comment cut to 30",
         [](UserRecord& u) { u.set_sysop_comment("Quorix| 555-123-4567 03/07/92 and more"); }, 167,
         lp(30, "Quorix| 555-123-4567 03/07/92 ")},
        {"data_phone", [](UserRecord& u) { u.set_data_phone("1-555-123-4567"); }, 243,
         lp(12, "1-555-123-45")},
        {"minutes_used", [](UserRecord& u) { u.set_minutes_used(0x1234); }, 482, "\x34\x12"},
        {"key_value_1", [](UserRecord& u) { u.set_key_value_1(0xA1B2); }, 484, "\xB2\xA1"},
        {"key_value_2", [](UserRecord& u) { u.set_key_value_2(0x0102); }, 488, "\x02\x01"},
        {"key_value_3", [](UserRecord& u) { u.set_key_value_3(0x0304); }, 490, "\x04\x03"},
        {"security_level", [](UserRecord& u) { u.set_security_level(60); }, 497, "\x3C"},
        {"download_security_level", [](UserRecord& u) { u.set_download_security_level(70); }, 498,
         "\x46"},
        {"flags", [](UserRecord& u) { u.set_flags(LetterSet::of("AZ")); }, 509,
         std::string("\x02\x00\x00\x04", 4)},
        {"option_bits",
         [](UserRecord& u) {
             Set24 s;
             s.add(0);
             s.add(15);
             s.add(23);
             u.set_option_bits(s);
         },
         513, "\x01\x80\x80"},
    });
}

TEST(UserRecordLayout, ReadsEachFieldAtItsOffset) {
    UserRecord u = patterned<UserRecord>();
    put(u, 0, lp(6, "JOHNNY"));
    put(u, 37, lp(10, "JOHN SMITH"));
    put(u, 136, lp(11, "SPRINGFIELD"));
    put(u, 167, lp(3, "abc"));
    put(u, 202, lp(6, "SECRET"));
    put(u, 219, lp(12, "555-123-4567"));
    put(u, 243, lp(8, "123-4567"));
    put(u, 464, "\x85\xFF");  // -123
    put(u, 482, std::string("\x0F\x00", 2));
    put(u, 484, std::string("\x5A\x00", 2));
    put(u, 488, std::string("\x3C\x00", 2));
    put(u, 490, "\x1E\x01");
    put(u, 497, "\x0A\x0B");
    put(u, 509, std::string("\x06\x00\x00\x00", 4));  // A and B
    put(u, 513, std::string("\x08\x00\x02", 3));      // 3 and 17

    EXPECT_EQ(u.string_at(UserRecord::kShownText0), "JOHNNY");
    EXPECT_EQ(u.real_name(), "JOHN SMITH");
    EXPECT_EQ(u.location(), "SPRINGFIELD");
    EXPECT_EQ(u.sysop_comment(), "abc");
    EXPECT_EQ(u.password(), "SECRET");
    EXPECT_EQ(u.voice_phone(), "555-123-4567");
    EXPECT_EQ(u.data_phone(), "123-4567");
    EXPECT_EQ(u.number(), -123);
    EXPECT_EQ(u.minutes_used(), 15);
    EXPECT_EQ(u.key_value_1(), 90);
    EXPECT_EQ(u.key_value_2(), 60);
    EXPECT_EQ(u.key_value_3(), 286);
    EXPECT_EQ(u.security_level(), 10);
    EXPECT_EQ(u.download_security_level(), 11);
    EXPECT_EQ(u.flags().letters(), "AB");
    EXPECT_TRUE(u.option_bits().contains(3));
    EXPECT_TRUE(u.option_bits().contains(17));
    EXPECT_EQ(u.option_bits().bits, (1u << 3) | (1u << 17));
}

TEST(UserRecordLayout, ShownFieldOffsets) {
    // The screen macros read these by offset; each constant must name the right byte.
    const std::pair<std::size_t, std::size_t> fields[] = {
        {UserRecord::kShownText74.offset, 74},  {UserRecord::kShownText105.offset, 105},
        {UserRecord::kShownWord198, 198},       {UserRecord::kShownText232.offset, 232},
        {UserRecord::kShownReal446, 446},       {UserRecord::kShownReal452, 452},
        {UserRecord::kShownReal458, 458},       {UserRecord::kShownWord472, 472},
        {UserRecord::kShownWord474, 474},       {UserRecord::kShownWord476, 476},
        {UserRecord::kShownSignedWord478, 478}, {UserRecord::kShownWord480, 480},
        {UserRecord::kShownByte499, 499},       {UserRecord::kShownByte500, 500},
        {UserRecord::kShownByte501, 501},       {UserRecord::kShownByte502, 502},
        {UserRecord::kShownByte506, 506},
    };
    for (const auto& [constant, offset] : fields) EXPECT_EQ(constant, offset);
    EXPECT_EQ(UserRecord::kShownText74.width, 30u);
    EXPECT_EQ(UserRecord::kShownText105.width, 30u);
    EXPECT_EQ(UserRecord::kShownText232.width, 10u);
    EXPECT_EQ(UserRecord::kSize, 585u);
}

TEST(ValidationKeyRecordLayout, ReadsEachFieldAtItsOffset) {
    ValidationKeyRecord k = patterned<ValidationKeyRecord>();
    put(k, 0, "~");
    put(k, 162, "\x32\x28");
    put(k, 164, std::string("\x5A\x00\x3C\x00\xFF\xFF", 6));
    put(k, 170, std::string("\x00\x00\x00\x04", 4));  // Z
    put(k, 174, std::string("\x05\x00\x80", 3));      // 0, 2 and 23
    EXPECT_EQ(k.key_char(), '~');
    EXPECT_EQ(k.security_level(), 50);
    EXPECT_EQ(k.download_security_level(), 40);
    EXPECT_EQ(k.key_value_1(), 90);
    EXPECT_EQ(k.key_value_2(), 60);
    EXPECT_EQ(k.key_value_3(), 65535);
    EXPECT_EQ(k.flags().letters(), "Z");
    EXPECT_EQ(k.option_bits().bits, 0x800005u);
    EXPECT_EQ(ValidationKeyRecord::kSize, 179u);
}

TEST(NodeStatusRecordLayout, ReadsEachFieldAtItsOffset) {
    NodeStatusRecord s = patterned<NodeStatusRecord>();
    put(s, 762, lp(13, "C:\\BBS\\DATA2\\"));
    put(s, 814, lp(12, "C:\\BBS\\DATA\\"));
    put(s, 858, lp(20, "The Friendly Fox BBS"));
    put(s, 909, lp(8, "Fred Fox"));
    put(s, 1004, lp(4, "MAIN"));
    put(s, 3628, "\x07");
    EXPECT_EQ(s.second_data_dir(), "C:\\BBS\\DATA2\\");
    EXPECT_EQ(s.first_data_dir(), "C:\\BBS\\DATA\\");
    EXPECT_EQ(s.bbs_name(), "The Friendly Fox BBS");
    EXPECT_EQ(s.sysop_name(), "Fred Fox");
    EXPECT_EQ(s.return_label(), "MAIN");
    EXPECT_EQ(s.u8_at(NodeStatusRecord::kShownByte3628), 7);
    EXPECT_EQ(NodeStatusRecord::kSize, 6253u);
}

TEST(NodeStatusRecordLayout, DamagedLengthBytesStopAtTheNextField) {
    NodeStatusRecord s = patterned<NodeStatusRecord>();
    put(s, 814, "\xC8");  // first_data_dir, string[41]
    put(s, 858, "\xFF");  // bbs_name, string[48]
    put(s, 987, "\xFF");  // the text before return_label
    EXPECT_EQ(s.first_data_dir(), std::string(s.bytes.begin() + 815, s.bytes.begin() + 856));
    EXPECT_EQ(s.bbs_name().size(), 48u);
    EXPECT_EQ(s.string_at(NodeStatusRecord::kShownText987),
              std::string(s.bytes.begin() + 988, s.bytes.begin() + 1004));
}

TEST(ShortNoticeRecordLayout, WritesTouchOnlyTheirField) {
    expect_writes<ShortNoticeRecord>({
        {"notice_text", [](ShortNoticeRecord& n) { n.set_notice_text("Welcome"); }, 0,
         lp(7, "Welcome")},
        {"notice_text cut to 160",
         [](ShortNoticeRecord& n) { n.set_notice_text(std::string(170, 'x')); }, 0,
         "\xA0" + std::string(160, 'x')},
        {"notice_user", [](ShortNoticeRecord& n) { n.set_notice_user(123); }, 161,
         std::string("\x7B\x00", 2)},
    });
    EXPECT_EQ(ShortNoticeRecord::kSize, 163u);
}

TEST(MessageBoardRecordLayout, MarkersAndDirectory) {
    MessageBoardRecord b = patterned<MessageBoardRecord>();
    put(b, 65, "\x01\x01");
    put(b, 68, lp(17, "C:\\BBS\\MSGS\\MAIL\\"));
    EXPECT_TRUE(b.is_email_board());
    EXPECT_EQ(b.board_directory(), "C:\\BBS\\MSGS\\MAIL\\");
    put(b, 66, "\x02");
    EXPECT_EQ(b.board_marker_b(), 2);
    EXPECT_FALSE(b.is_email_board());
    EXPECT_EQ(MessageBoardRecord::kSize, 505u);
}

TEST(StoredMessageHeaderLayout, WritesTouchOnlyTheirField) {
    using H = StoredMessageHeader;
    expect_writes<H>({
        {"from_name", [](H& h) { h.set_from_name("Fred Fox"); }, 0,
         "Fred Fox" + std::string(28, ' ')},
        {"from_name cut to 36", [](H& h) { h.set_from_name(std::string(40, 'F')); }, 0,
         std::string(36, 'F')},
        {"to_name", [](H& h) { h.set_to_name("JOHN SMITH"); }, 36,
         "JOHN SMITH" + std::string(26, ' ')},
        {"subject", [](H& h) { h.set_subject("Hi\n"); }, 72, "Hi\n" + std::string(69, ' ')},
        {"date_time", [](H& h) { h.set_date_time("12/22/92 14:05:09"); }, 144,
         "12/22/92 14:05:09   "},
        {"times_read", [](H& h) { h.set_times_read(0x0102); }, 164, "\x02\x01"},
        {"dest_node", [](H& h) { h.set_dest_node(0x0304); }, 166, "\x04\x03"},
        {"orig_node", [](H& h) { h.set_orig_node(0x0506); }, 168, "\x06\x05"},
        {"cost", [](H& h) { h.set_cost(0x0708); }, 170, "\x08\x07"},
        {"orig_net", [](H& h) { h.set_orig_net(0x090A); }, 172, "\x0A\x09"},
        {"dest_net", [](H& h) { h.set_dest_net(0x0B0C); }, 174, "\x0C\x0B"},
        {"dest_zone", [](H& h) { h.set_dest_zone(0x0D0E); }, 176, "\x0E\x0D"},
        {"orig_zone", [](H& h) { h.set_orig_zone(0x0F10); }, 178, "\x10\x0F"},
        {"dest_point", [](H& h) { h.set_dest_point(0x1112); }, 180, "\x12\x11"},
        {"orig_point", [](H& h) { h.set_orig_point(0x1314); }, 182, "\x14\x13"},
        {"reply_to", [](H& h) { h.set_reply_to(0x1516); }, 184, "\x16\x15"},
        {"attribute", [](H& h) { h.set_attribute(11); }, 186, std::string("\x0B\x00", 2)},
        {"next_reply", [](H& h) { h.set_next_reply(0x1718); }, 188, "\x18\x17"},
    });
    EXPECT_EQ(H::kSize, 190u);
}

TEST(ConfigRecordLayout, WritesTouchOnlyTheirField) {
    using C = ConfigRecord;
    expect_writes<C>({
        {"bbs_path", [](C& c) { c.set_bbs_path("D:\\KIV"); }, 0, lp(6, "D:\\KIV")},
        {"modem_init", [](C& c) { c.set_modem_init("ATZ"); }, 41, lp(3, "ATZ")},
        {"pre_dial", [](C& c) { c.set_pre_dial("ATDP"); }, 120, lp(4, "ATDP")},
        {"validation_key", [](C& c) { c.set_validation_key('B'); }, 151, "B"},
        {"dial_attempts", [](C& c) { c.set_dial_attempts(9); }, 152, "\x09"},
        {"phone_vals", [](C& c) { c.set_phone_vals(2); }, 153, "\x02"},
        {"timeout_minutes", [](C& c) { c.set_timeout_minutes(4); }, 154, "\x04"},
        {"add_sysop_comment", [](C& c) { c.set_add_sysop_comment(false); }, 155,
         std::string(1, '\0')},
        {"send_beeps", [](C& c) { c.set_send_beeps(true); }, 156, "\x01"},
        {"allow_fon_change", [](C& c) { c.set_allow_fon_change(true); }, 157, "\x01"},
        {"rules_downloadable", [](C& c) { c.set_rules_downloadable(true); }, 158, "\x01"},
        {"transfer_program", [](C& c) { c.set_transfer_program(set_of(TransferProgram::gsz)); },
         159, "\x01"},
        {"allow_ld_calls", [](C& c) { c.set_allow_ld_calls(true); }, 160, "\x01"},
        {"add_voice_to_trash", [](C& c) { c.set_add_voice_to_trash(true); }, 161, "\x01"},
        {"hangup_type", [](C& c) { c.set_hangup_type(set_of(Hangup::bad_pw_or_ld)); }, 162, "\x10"},
        {"user_aborts", [](C& c) { c.set_user_aborts(3); }, 163, "\x03"},
        {"opening_screen", [](C& c) { c.set_opening_screen("OPEN"); }, 164, lp(4, "OPEN")},
        {"approved_screen", [](C& c) { c.set_approved_screen("OK"); }, 173, lp(2, "OK")},
        {"validated_screen", [](C& c) { c.set_validated_screen("DONE"); }, 182, lp(4, "DONE")},
        {"already_screen", [](C& c) { c.set_already_screen("AGAIN"); }, 191, lp(5, "AGAIN")},
        {"not_local_screen", [](C& c) { c.set_not_local_screen("FARAWAY1X"); }, 200,
         lp(8, "FARAWAY1")},
        {"pre_rules_screen", [](C& c) { c.set_pre_rules_screen("RULES"); }, 209, lp(5, "RULES")},
        {"rules_file", [](C& c) { c.set_rules_file("R.TXT"); }, 218, lp(5, "R.TXT")},
        {"log_file", [](C& c) { c.set_log_file("Q.LOG"); }, 297, lp(5, "Q.LOG")},
        {"log_level", [](C& c) { c.set_log_level(2); }, 376, "\x02"},
        {"trashcan_file", [](C& c) { c.set_trashcan_file("TRASH.FON"); }, 377, lp(9, "TRASH.FON")},
    });
}

TEST(ConfigRecordLayout, AnyNonZeroByteIsTrue) {
    ConfigRecord c;
    for (std::uint8_t byte : {1, 2, 0x80, 0xFF}) {
        c.bytes[ConfigRecord::kRulesDownloadable] = byte;
        EXPECT_TRUE(c.rules_downloadable()) << int(byte);
    }
    c.bytes[ConfigRecord::kRulesDownloadable] = 0;
    EXPECT_FALSE(c.rules_downloadable());
}

TEST(ConfigRecordDefaults, AreTheEditorsFreshFileByteForByte) {
    const std::string want = testing_support::default_config_bytes();
    const ConfigRecord c = ConfigRecord::defaults();
    EXPECT_EQ(ConfigRecord::kSize, 390u);
    ASSERT_EQ(want.size(), c.bytes.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(c.bytes[i], static_cast<std::uint8_t>(want[i])) << "byte " << i;
    EXPECT_EQ(c.hangup_type(), 0x02);
    EXPECT_EQ(c.transfer_program(), 0x02);
}

TEST(ConfigRecordSets, MembersAreBitsOfTheByte) {
    struct Case {
        std::uint8_t byte;
        Hangup member;
    } hangups[] = {
        {0x01, Hangup::always},      {0x02, Hangup::never},        {0x04, Hangup::ld_only},
        {0x08, Hangup::bad_pw_only}, {0x10, Hangup::bad_pw_or_ld},
    };
    const Hangup all[] = {Hangup::always, Hangup::never, Hangup::ld_only, Hangup::bad_pw_only,
                          Hangup::bad_pw_or_ld};
    ConfigRecord c;
    for (const Case& h : hangups) {
        c.set_hangup_type(h.byte);
        for (Hangup m : all) EXPECT_EQ(c.hangup_type_has(m), m == h.member) << int(h.byte);
    }

    // Only member 0 makes the program GSZ: 02h, 00h and FEh all mean DSZ.
    for (std::uint8_t byte : {0x01, 0x03, 0xFF}) {
        c.set_transfer_program(byte);
        EXPECT_TRUE(c.transfer_program_has(TransferProgram::gsz)) << int(byte);
    }
    for (std::uint8_t byte : {0x02, 0x00, 0xFE}) {
        c.set_transfer_program(byte);
        EXPECT_FALSE(c.transfer_program_has(TransferProgram::gsz)) << int(byte);
    }
}

}  // namespace
