// The typical call, checked from outside as the host BBS and the caller see it: the BBS
// starts build/quorix10 at 2400 bit/s with 45 minutes left for user 123, ANSI on, COM2
// wired to the modem simulator. The caller confirms 555-123-4567, the translation
// 1-555-/ makes it the local 123-4567, the modem connects at 2400, the caller types the
// right password and takes the rules with the real rz of lrzsz.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/door_call.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::DoorCall;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing_support::crlf_lines;
using testing_support::read_file;

constexpr std::size_t kUserRecord = 585;
constexpr std::size_t kNotice = 163;

// A length-prefixed string as the host stores it, written over bytes at offset.
void put_string(std::string& bytes, std::size_t offset, const std::string& text) {
    bytes[offset] = static_cast<char>(text.size());
    bytes.replace(offset + 1, text.size(), text);
}
void put_u16(std::string& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}
std::uint16_t u16_at(const std::string& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                      static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}
std::string string_at(const std::string& bytes, std::size_t offset) {
    return bytes.substr(offset + 1, static_cast<std::uint8_t>(bytes[offset]));
}

// Today as the host's files write it: mm/dd/ and the years since 1900.
std::string short_date() {
    const time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%02d/%d", t.tm_mon + 1, t.tm_mday, t.tm_year);
    return text;
}

TEST(TypicalCall, FromTheOpeningScreenToTheRulesByZmodem) {
    if (std::system("command -v rz >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lrzsz (rz) is not installed";
    DoorCall call;
    call.params = {"2400", "45", "123", "1", "2"};
    call.bbs.config.set("rules_downloadable", "1");
    testing_support::make_dirs(call.path("caller"));
    std::string user_list_before, notices_before;
    call.after_build = [&](DoorCall& c) {
        user_list_before = read_file(c.host("C:\\BBS\\DATA\\USER.LST"));
        notices_before = read_file(c.host("C:\\BBS\\DATA\\SHORTMSG.DAT"));
    };
    call.script =
        "dial \"123-4567\" \"CONNECT 2400\"\n"
        "dial-delay 1500\n"
        "expect \"Calling From 555-123-4567 ? (Y/N) \" send \"Y\"\n"
        "expect \"Continue ? (Y/N) \" send \"Y\"\n"
        "expect \"Press any Key to Continue\" send \" \"\n"
        "expect \"Enter Your Password : \" send \"SECRET\\r\"\n"
        "expect \"rules now? \" send \"Y\"\n"
        "expect \"Choices:\" send \"Z\"\n"
        "run \"cd '" +
        call.path("caller") +
        "' && exec rz -y\"\n"
        "expect \"Returning you to\"\n";
    const std::string date_at_start = short_date();
    call.start();
    ASSERT_EQ(call.finish(90'000), 0) << call.door_output() << call.modem_log();
    std::string today = short_date();
    if (today != date_at_start) GTEST_SKIP() << "the call ran over midnight";

    // The modem's view, in order.
    const std::string m = call.modem_log();
    std::size_t at = 0;
    for (const char* event :
         {"DTR off", "modem hangs up: caller off line", "DCD off", "DTR on", "command: ATH1",
          "command: ATM1X4V1S0=0H0", "command: ATDT123-4567", "DCD on", "result: CONNECT 2400",
          "caller on line", "caller runs: ", "caller's program ended: exit code 0",
          "connection closed: call over"}) {
        const std::size_t next = m.find(event, at);
        ASSERT_NE(next, std::string::npos) << event << " after byte " << at << " of\n" << m;
        at = next;
    }
    EXPECT_THAT(m, HasSubstr("rate 2400 8N1"));

    // What the caller saw, in order (escape sequences are not part of the screen's text;
    // a screen line ends where the caller types). The screen after the home run drops what
    // was still queued for the caller, so only the start of that line arrives.
    at = 0;
    for (const char* line :
         {"   Welcome to The Friendly Fox BBS, John!\n",
          "screen: Is this the number your Calling From 555-123-4567 ? (Y/N) \n",
          "caller types: Y\n",
          "screen: Yes\n",
          "screen:    123-4567 is a local call for The Friendly Fox BBS.\n",
          "screen: Your Number Has Been Approved - Quorix v1.0a1 Will Dial 123-4567\n",
          "screen: Do you want to Continue ? (Y/N) \n",
          "caller types: Y\n",
          "result: CONNECT 2400\n",
          "screen: Welcome back to The Friendly Fox BBS\n",
          "screen: Your pitcher for today will be Fred Fox,  Throws HEAT!\n",
          "screen: At the plate is JOHN SMITH a known power hitter!\n",
          "screen: Enter Your Password : \n",
          "caller types: SECRET\\r\n",
          "screen: \\xB2\\xB2\\xB2\\xB2\\xB2\\xB2\n",
          "screen: HOME RUN",
          "screen:    Congratulations, John Smith! Your number 123-4567 is verified.\n",
          "screen:    Your security level is now 50. Enjoy The Friendly Fox BBS!\n",
          "screen: Would you like to download the BBS rules now? \n",
          "caller types: Y\n",
          "screen: [Z]modem\n",
          "screen: Choices:\n",
          "caller types: Z\n",
          "Successfully Transfered...\n",  // the first bytes may still go to rz
          "screen: Returning you to The Friendly Fox BBS\n"}) {
        const std::size_t next = m.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << " after byte " << at << " of\n" << m;
        at = next;
    }
    EXPECT_EQ(read_file(call.path("caller/MYRULES.TXT")),
              read_file(call.host("C:\\DOOR\\MYRULES.TXT")))
        << "the caller's rz has the rules whole";

    // Record 123 of USER.LST, byte for byte: the fields validation writes, and nothing else.
    const std::string user_list = read_file(call.host("C:\\BBS\\DATA\\USER.LST"));
    ASSERT_EQ(user_list.size(), user_list_before.size());
    EXPECT_EQ(user_list.substr(0, 123 * kUserRecord), user_list_before.substr(0, 123 * kUserRecord))
        << "the other records are as they were";
    std::string expected = user_list_before.substr(123 * kUserRecord, kUserRecord);
    expected[497] = 50;                                            // security level
    expected[498] = 50;                                            // download level
    expected.replace(509, 4, std::string("\x06\x00\x00\x00", 4));  // flags A and B
    put_string(expected, 243, "555-123-4567");                     // data phone
    put_string(expected, 167, "Quorix| 555-123-4567 " + today);    // sysop comment
    put_u16(expected, 484, 90);                                    // the key's values
    put_u16(expected, 488, 60);
    put_u16(expected, 490, 30);
    expected.replace(513, 3, std::string("\x05\x00\x02", 3));  // options 0, 2 and the kept 17
    EXPECT_TRUE(user_list.substr(123 * kUserRecord, kUserRecord) == expected)
        << "record 123 differs from the expected bytes";

    // Two short notices appended for user 123.
    const std::string notices = read_file(call.host("C:\\BBS\\DATA\\SHORTMSG.DAT"));
    ASSERT_EQ(notices.size(), notices_before.size() + 2 * kNotice);
    EXPECT_EQ(notices.substr(0, notices_before.size()), notices_before);
    const std::size_t first = notices_before.size(), second = first + kNotice;
    EXPECT_EQ(string_at(notices, first),
              "Your phone number 555-123-4567 was validated by Quorix v1.0a1");
    EXPECT_EQ(u16_at(notices, first + 161), 123);
    EXPECT_EQ(string_at(notices, second), "Welcome to \"The Friendly Fox BBS\"");
    EXPECT_EQ(u16_at(notices, second + 161), 123);

    // The letter: the next message number of the e-mail board.
    const std::string letter = read_file(call.host("C:\\BBS\\MSGS\\EMAIL\\1.MSG"));
    ASSERT_GT(letter.size(), 190u) << "1.MSG in the e-mail board";
    EXPECT_EQ(letter.substr(0, 36), "Fred Fox" + std::string(28, ' '));
    EXPECT_EQ(letter.substr(36, 36), "JOHN SMITH" + std::string(26, ' '));
    const std::string subject = "Quorix v1.0a1 Validation attempt on 123-4567\n";
    EXPECT_EQ(letter.substr(72, 72), subject + std::string(72 - subject.size(), ' '));
    EXPECT_THAT(letter.substr(144, 20),
                MatchesRegex(today + " [0-9][0-9]:[0-9][0-9]:[0-9][0-9] *"));
    EXPECT_EQ(letter.substr(190, 22), "Dear John Smith,\n\r\n\n\r\n");
    EXPECT_THAT(letter, HasSubstr("on The Friendly Fox BBS now has security level 50."));

    // The trashcan list: its header and the one entry.
    const auto trash = crlf_lines(read_file(call.host("C:\\DOOR\\QRIXTRSH.FON")));
    ASSERT_EQ(trash.size(), 10u);
    EXPECT_THAT(trash[9], MatchesRegex("555-123-4567 ;DATA   JOHN SMITH {21}123    " + today +
                                       " [0-9][0-9]:[0-9][0-9]:[0-9][0-9]"));

    // The activity log of the call, in order, from its opening banner on.
    auto log = crlf_lines(call.activity_log());
    const std::string banner = " **** Quorix v1.0a1 Beta - Written by the Quorix developers ****";
    const auto opening = std::find(log.begin(), log.end(), banner);
    ASSERT_NE(opening, log.end()) << call.activity_log();
    log.erase(log.begin(), opening);
    ASSERT_EQ(log.size(), 15u) << call.activity_log();
    const std::string clock = "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]";
    EXPECT_EQ(log[1], std::string(69, '-'));
    EXPECT_THAT(log[2], MatchesRegex("Door Activated on [A-Z][a-z]+ [0-9]+, [0-9]+ at " + clock +
                                     " hours\\."));
    EXPECT_EQ(log[3], "Validation attempt on : JOHN SMITH #123");
    EXPECT_THAT(log[4], MatchesRegex("Started Dialing 123-4567 at " + clock + " hours"));
    EXPECT_THAT(log[5], MatchesRegex("Call reconnected at " + clock + " hours\\."));
    EXPECT_THAT(std::vector<std::string>(log.begin() + 6, log.end()),
                ElementsAre("Final Modem Result=CONNECT 2400", "Correct PASSWORD entered",
                            "JOHN SMITH #123 Validated using Validation Key of [~]",
                            "EMAIL message successfully sent to user...",
                            "User has chosen to download the BBS Rules.",
                            "MYRULES.TXT successfully downloaded...",
                            "Returning user to KIV MAINMENU", std::string(69, '-'), " "));
    EXPECT_EQ(call.error_log(), "") << "nothing went wrong";
    EXPECT_FALSE(call.busy_file_left());

    // The sysop's screen at the end: the status rows of the validated caller.
    const std::string screen = call.screen();
    EXPECT_THAT(screen, HasSubstr("John Smith #123  SL=50 DSL=50                             "
                                  "Calling from: 123-4567\n"));
    EXPECT_THAT(screen, ::testing::ContainsRegex("Online Time Left : 4[45] Minutes {21}"
                                                 "Connected on COM2 at 2400 Baud\n$"));
}

}  // namespace
