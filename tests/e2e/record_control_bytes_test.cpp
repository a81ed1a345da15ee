// A caller whose name in USER.LST holds a Ctrl-Z or an OSC title sequence, through two whole
// calls of the real door: the first is called back and validated on a number the caller
// types in, so the trashcan list gets a ";DATA" line and a ";VOICE" line for the record's
// own number; the second, with the record's number, must find that ";VOICE" line and turn
// the number away as validated too often. The list and the activity log stay whole: each
// control byte of the name is a '?' in its place, and every later line is there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/door_call.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::DoorCall;
using ::testing::HasSubstr;
using testing_support::crlf_lines;
using testing_support::read_file;

// Whether a text file holds no control byte but its CR LF line ends.
bool only_whole_lines(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

TEST(RecordControlBytes, ANameWithCtrlZOrAnOscTitleKeepsTheListCountedAndTheLogWhole) {
    const struct {
        const char* what;
        const char* name;
        const char* shown;  // in the list and the log
    } cases[] = {
        {"a Ctrl-Z", "JOHN\x1ASMITH", "JOHN?SMITH"},
        {"an OSC title sequence", "JOHN \x1B]0;PWNED\x07SMITH", "JOHN ?]0;PWNED?SMITH"},
    };
    std::vector<std::unique_ptr<DoorCall>> calls;
    std::vector<DoorCall*> running;
    for (const auto& c : cases) {
        calls.push_back(std::make_unique<DoorCall>());
        DoorCall& call = *calls.back();
        call.bbs.user(123).set("real_name", c.name);
        call.script =
            "dial \"123-9999\" \"CONNECT 2400\"\n"
            "expect \"Calling From 555-123-4567 ? (Y/N) \" send \"N\"\n"
            "expect \"###-###-#### : \" send \"5551239999\\r\"\n"
            "expect \"Calling From 555-123-9999 ? (Y/N) \" send \"Y\"\n"
            "expect \"Press any Key to Continue\" send \" \"\n"  // a full page
            "expect \"Continue ? (Y/N) \" send \"Y\"\n"
            "expect \"Enter Your Password : \" send \"SECRET\\r\"\n";
        call.start();
        running.push_back(&call);
    }
    const std::vector<int> first = DoorCall::finish_all(running);

    std::vector<std::string> lists;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        DoorCall& call = *calls[i];
        EXPECT_EQ(first[i], 0) << c.what << "\n" << call.door_output() << call.modem_log();
        const std::string list = read_file(call.host("C:\\DOOR\\QRIXTRSH.FON"));
        lists.push_back(list);
        EXPECT_TRUE(only_whole_lines(list)) << c.what << "\n" << list;
        const auto lines = crlf_lines(list);
        EXPECT_EQ(lines.size(), 11u) << c.what << ": the header and two entries\n" << list;
        const std::string name_column =
            c.shown + std::string(31 - std::string(c.shown).size(), ' ');
        if (lines.size() == 11) {
            EXPECT_EQ(lines[9].substr(0, 55), "555-123-9999 ;DATA   " + name_column + "123");
            EXPECT_EQ(lines[10].substr(0, 55), "555-123-4567 ;VOICE  " + name_column + "123");
        }

        const std::string log = call.activity_log();
        EXPECT_TRUE(only_whole_lines(log)) << c.what << "\n" << log;
        // The call's lines after the four of its start, in order, each whole (a line with
        // a time of day compared up to the time).
        const std::string shown = c.shown;
        const struct {
            std::string text;
            bool whole;
        } call_lines[] = {
            {"Validation attempt on : " + shown + " #123", true},
            {"Started Dialing 123-9999 at ", false},
            {"Call reconnected at ", false},
            {"Final Modem Result=CONNECT 2400", true},
            {"Correct PASSWORD entered", true},
            {shown + " #123 Validated using Validation Key of [~]", true},
            {"EMAIL message successfully sent to user...", true},
            {"Returning user to KIV MAINMENU", true},
            {std::string(69, '-'), true},
            {" ", true},
        };
        const auto logged = crlf_lines(log);
        EXPECT_EQ(logged.size(), 6 + 4 + std::size(call_lines)) << c.what << "\n" << log;
        for (std::size_t n = 0; n < std::size(call_lines) && 10 + n < logged.size(); ++n) {
            const std::string& got = logged[10 + n];
            const auto& want = call_lines[n];
            EXPECT_TRUE(want.whole ? got == want.text : got.rfind(want.text, 0) == 0)
                << c.what << ": " << got;
        }
        EXPECT_EQ(call.door_output().find('\x1B'), std::string::npos) << c.what;

        // The same caller again (USER.LST as it was, the door's files as the call left
        // them), confirming the record's own number: the list's ";VOICE" line counts.
        std::filesystem::remove(call.path("port"));
        call.script =
            "expect \"Calling From 555-123-4567 ? (Y/N) \" send \"Y\"\n"
            "expect \"Continue ? (Y/N) \" send \"N\"\n";
        call.start();
    }
    const std::vector<int> second = DoorCall::finish_all(running);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        DoorCall& call = *calls[i];
        EXPECT_EQ(second[i], 0) << c.what << ": turned away, not approved (17)\n"
                                << call.door_output() << call.modem_log();
        const std::string log = call.activity_log();
        EXPECT_THAT(log, HasSubstr("123-4567 has already been validated!\r\n")) << c.what;
        EXPECT_TRUE(only_whole_lines(log)) << c.what << "\n" << log;
        EXPECT_EQ(read_file(call.host("C:\\DOOR\\QRIXTRSH.FON")), lists[i])
            << c.what << ": nothing added";
    }
}

}  // namespace
