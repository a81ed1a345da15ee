// Showing the sysop's screen files to the caller, and the sysop's status rows.
#include "console/screen_display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "console/status_lines.h"
#include "pc/dos/dos.h"
#include "pc/memory/memory.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/console/console_rig.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kPause = "\r\nPress any Key to Continue\r" + std::string(25, ' ') + "\r";

class ScreenDisplay : public ::testing::Test {
protected:
    // The screen's DOS base name: the temporary directory through the default drive C:.
    std::string base() const { return pc::dos::dos_path_of_host(dir_.path()) + "\\SCREEN"; }

    std::string show(sim::CallScript caller = {}, bool ansi = false) {
        console_rig::boot(std::move(caller));
        session::run.use_ansi = ansi;
        console::display_screen(base());
        console_rig::drain();
        return console_rig::sent();
    }

    TempDir dir_;
};

TEST_F(ScreenDisplay, TheAnsiVariantIsChosenOnlyForAnAnsiCaller) {
    struct Case {
        bool ansi, msg, clr;
        const char* shown;
    } cases[] = {
        {true, true, true, "colour"},  {true, true, false, "plain"}, {false, true, true, "plain"},
        {true, false, true, "colour"}, {false, false, true, ""},     {true, false, false, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir_ / "SCREEN.MSG");
        std::filesystem::remove(dir_ / "SCREEN.CLR");
        if (c.msg) write_file(dir_ / "SCREEN.MSG", "plain\r\n");
        if (c.clr) write_file(dir_ / "SCREEN.CLR", "colour\r\n");
        const std::string sent = show({}, c.ansi);
        if (*c.shown == '\0') {
            EXPECT_EQ(sent, "") << "a missing screen shows nothing, not even a line end";
        } else {
            EXPECT_THAT(sent, HasSubstr(std::string(c.shown) + "\r\n")) << c.ansi << c.msg << c.clr;
        }
    }
}

TEST_F(ScreenDisplay, AScreenThatCannotBeOpenedShowsOnlyTheLeadingLineEnd) {
    std::filesystem::create_directory(dir_ / "SCREEN.MSG");
    console_rig::boot();
    console::display_screen(base());
    EXPECT_EQ(session::run.page_line_count, 2) << "one line end, nothing after it";
}

TEST_F(ScreenDisplay, ControlPPausesBeforeTheLineAndTakesTheNextCharacter) {
    write_file(dir_ / "SCREEN.MSG", "first\r\nab\x10Xcd\r\nlast\r\n");
    sim::CallScript caller;
    caller.expect("Continue").send(" ");
    const std::string sent = show(std::move(caller));
    EXPECT_THAT(sent, HasSubstr("first\r\n" + kPause + "abcd\r\nlast\r\n"));
}

TEST_F(ScreenDisplay, TwoFormFeedsSendOneBeforeTheLineAndTheSecondWithinIt) {
    write_file(dir_ / "SCREEN.MSG",
               "\x0cXtop\x0c"
               "bottom\r\n");
    EXPECT_THAT(show(), HasSubstr("\x0ctop\x0c"
                                  "bottom\r\n"));
}

TEST_F(ScreenDisplay, ControlZEndsTheScreenMidLine) {
    write_file(dir_ / "SCREEN.MSG",
               "first\r\nsec\x1A"
               "ond\r\nthird\r\n");
    const std::string sent = show();
    EXPECT_THAT(sent, HasSubstr("first\r\nsec\r\n"));
    EXPECT_THAT(sent, Not(HasSubstr("ond")));
    EXPECT_THAT(sent, Not(HasSubstr("third")));
}

TEST_F(ScreenDisplay, AThirtyLineScreenPausesOnceAfterItsTwentyFirstLine) {
    std::string screen;
    for (int i = 1; i <= 30; ++i) screen += "line " + std::to_string(i) + "\r\n";
    write_file(dir_ / "SCREEN.MSG", screen);
    sim::CallScript caller;
    caller.expect("Continue").send("x");
    const std::string sent = show(std::move(caller));
    EXPECT_THAT(sent, HasSubstr("line 20\r\nline 21" + kPause + "line 22\r\n"));
    EXPECT_EQ(sent.find("Press any Key"), sent.rfind("Press any Key")) << "one pause only";
    EXPECT_THAT(sent, HasSubstr("line 30\r\n"));
}

TEST_F(ScreenDisplay, AScreenSavedWithLinuxLineEndsIsShownLineByLine) {
    // Forty LF lines, well over the 255 characters of one line: every one reaches the
    // caller with CR LF, and the page pauses by them as by CR LF lines.
    std::string screen;
    for (int i = 1; i <= 40; ++i) screen += "line " + std::to_string(i) + "\n";
    write_file(dir_ / "SCREEN.MSG", screen);
    sim::CallScript caller;
    caller.expect("Continue").send("x").expect("Continue").send("x");
    const std::string sent = show(std::move(caller));
    EXPECT_THAT(sent, HasSubstr("line 20\r\nline 21" + kPause + "line 22\r\n"));
    EXPECT_THAT(sent, HasSubstr("line 40\r\n"));
    EXPECT_THAT(sent, Not(HasSubstr("\n\r\n"))) << "no LF of the file's own reaches the caller";
}

TEST_F(ScreenDisplay, MacrosAreFilledFromTheRecords) {
    write_file(dir_ / "SCREEN.MSG", "Hello \x15R, your number is \x14V.\r\n");
    console_rig::boot();
    session::run.dial_number = "123-4567";
    console::display_screen(base());
    console_rig::drain();
    EXPECT_THAT(console_rig::sent(), HasSubstr("Hello John Smith, your number is 123-4567.\r\n"));
}

// The text and attributes of a screen row in the given video segment.
std::string row_chars(std::uint16_t segment, int row) {
    std::string out;
    for (int col = 1; col <= 80; ++col)
        out += static_cast<char>(
            pc::peek(segment, static_cast<std::uint16_t>(((row - 1) * 80 + col - 1) * 2)));
    return out;
}
std::string row_attrs(std::uint16_t segment, int row) {
    std::string out;
    for (int col = 1; col <= 80; ++col)
        out += static_cast<char>(
            pc::peek(segment, static_cast<std::uint16_t>(((row - 1) * 80 + col - 1) * 2 + 1)));
    return out;
}

void set_caller() {
    session::run.user_number = 123;
    session::run.user.set_u8_at(records::UserRecord::kSecurityLevel, 10);
    session::run.user.set_u8_at(records::UserRecord::kDownloadSecurityLevel, 20);
    session::run.user.set_string_at(records::UserRecord::kLocation, "SPRINGFIELD, IL");
    session::run.dial_number = "555-123-4567";
    session::run.com_port = 2;
    session::run.baud_rate = 2400;
}

TEST(StatusLines, TheFourRowsByteForByteOnColourAndMonochrome) {
    const std::string row24 = std::string("John Smith #123  SL=10 DSL=20") + std::string(15, ' ') +
                              std::string(10, ' ') + "Calling from: 555-123-4567";
    const std::string row25 = std::string("Online Time Left : 45 Minutes ") + " " +
                              std::string(19, ' ') + "Connected on COM2 at 2400 Baud";
    const std::string row1 =
        std::string(19, ' ') + " Quorix v1.0a1 \"Velmorant\" for KIV v2.6c1" + std::string(20, ' ');
    for (bool mono : {false, true}) {
        console_rig::boot();
        pc::poke(pc::kBiosDataSegment, pc::kBdaVideoMode, mono ? 7 : 3);
        set_caller();
        const std::uint16_t shown = mono ? pc::kMonoSegment : pc::kColorSegment;
        const std::uint16_t other = mono ? pc::kColorSegment : pc::kMonoSegment;
        for (int r : {1, 2, 24, 25})
            for (int col = 0; col < 80; ++col)
                pc::poke(other, static_cast<std::uint16_t>(((r - 1) * 80 + col) * 2), 'z');
        console::draw_status_lines();
        EXPECT_EQ(row_chars(shown, 24), row24) << mono;
        EXPECT_EQ(row_chars(shown, 25), row25) << mono;
        EXPECT_EQ(row_chars(shown, 1), row1) << mono;
        EXPECT_EQ(row_chars(shown, 2).size(), 80u);
        EXPECT_EQ(row_attrs(shown, 24), std::string(80, '\x1F'));
        EXPECT_EQ(row_attrs(shown, 25), std::string(80, '\x1F'));
        EXPECT_EQ(row_attrs(shown, 1), std::string(80, '\x30'));
        EXPECT_EQ(row_attrs(shown, 2), std::string(80, '\x30'));
        EXPECT_EQ(row_chars(other, 24), std::string(80, 'z')) << "the other adapter is untouched";
    }
}

TEST(StatusLines, MinutesLeftAreTruncated) {
    console_rig::boot();
    set_caller();
    session::run.time_left_minutes = 1;
    struct Case {
        int seconds_left;
        int minutes;
    } cases[] = {{90, 1}, {60, 1}, {59, 0}, {-30, 0}, {-61, -1}};
    for (const Case& c : cases) {
        session::run.door_start_time = console::now_seconds() - 60 + c.seconds_left;
        EXPECT_EQ(console::minutes_left(), c.minutes) << c.seconds_left;
    }
}

TEST(StatusLines, TheDialRows) {
    console_rig::boot();
    set_caller();
    session::run.dial_attempt = 2;
    session::run.config.set_dial_attempts(5);
    console::draw_dial_status_lines();
    const std::uint16_t seg = pc::kColorSegment;
    const std::string left23 = "John Smith of Springfield, Il at 555-123-4567";
    EXPECT_EQ(row_chars(seg, 23), left23 + std::string(69 - left23.size(), ' ') + "      COM2 ");
    const std::string left24 = "SL=10 DSL=20  Timeleft = 45 Minutes";
    EXPECT_EQ(row_chars(seg, 24),
              left24 + std::string(49 - left24.size(), ' ') + "        Dialing Attempt 2 of 5 ");
}

TEST(StatusLines, ALongNameRunsIntoTheNextRow) {
    console_rig::boot();
    set_caller();
    session::run.user.set_string_at(records::UserRecord::kRealName, std::string(36, 'N'));
    session::run.dial_number = "555-123-4567";
    console::draw_status_lines();
    // 36 + " #123  SL=10 DSL=20" = 55 characters, then 36 more: 91 in all; row 25 then
    // overwrites the 11 that ran into it.
    EXPECT_EQ(row_chars(pc::kColorSegment, 24).substr(0, 36),
              std::string(1, 'N') + std::string(35, 'n'));
    EXPECT_EQ(row_chars(pc::kColorSegment, 25).substr(0, 19), "Online Time Left : ");
}

}  // namespace
