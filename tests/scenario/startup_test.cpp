// Every end that the door's start-up can reach, as the host's batch file and the sysop see
// it: the exit code, the activity and error logs, the busy file, what the caller received
// and the sysop's screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"
#include "tests/support/temp_dir.h"

namespace {

using scenario::concat;
using scenario::crlf_lines;
using scenario::DoorRun;
using scenario::error_lines;
using scenario::kBanner;
using scenario::kHyphens;
using scenario::log_body;
using scenario::start_lines;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing_support::unwrapped;

TEST(StartUp, WrongParameterCountShowsTheUsageAndStopsAtOnce) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"2400", "45", "123", "0"},
          std::vector<std::string>{"2400", "45", "123", "0", "2", "extra"}}) {
        DoorRun run;
        run.args = args;
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.screen, HasSubstr("Usage for Quorix is: QUORIX## %1 %2 %3 %6 %7"));
        EXPECT_THAT(r.screen,
                    HasSubstr("%7=Comport Number (Hard Code This if you have problems [1-4])"));
        EXPECT_EQ(r.activity_log, "") << "nothing reaches the activity log";
        EXPECT_THAT(
            error_lines(r.error_log),
            ElementsAre("Invalid Number of Commandline Parameters. Check your QUORIX.BAT file."));
        EXPECT_FALSE(r.busy_file_left);
        EXPECT_EQ(r.transcript, "") << "the port was never opened";
        // Headless, standard error gets the error-log line alone: a BBS that logs it gets
        // no screen.
        EXPECT_EQ(unwrapped(r.stderr_text),
                  "Quorix.Err: Invalid Number of Commandline Parameters. Check your QUORIX.BAT "
                  "file.\n");
    }
    // Where the sysop asks for the final screen on standard error, it follows the line.
    DoorRun run;
    run.args = {"2400"};
    run.final_screen = pc::FinalScreen::standard_error;
    const auto r = run.run();
    EXPECT_THAT(unwrapped(r.stderr_text),
                StartsWith("Quorix.Err: Invalid Number of Commandline Parameters. Check your "
                           "QUORIX.BAT file.\n"));
    EXPECT_THAT(r.stderr_text, HasSubstr("\nUsage for Quorix is: QUORIX## %1 %2 %3 %6 %7\n"));
}

TEST(StartUp, NoPortOrNoRateIsALocalConsoleAndEndsWith25) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"2400", "45", "123", "0", "0"},
          std::vector<std::string>{"0", "45", "123", "0", "2"},
          std::vector<std::string>{"fast", "45", "123", "0", "2"}}) {
        DoorRun run;
        run.args = args;
        run.build();
        std::filesystem::remove(run.host("C:\\DOOR\\QRIX100.DAT"));  // never looked at
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 25) << args[0] << " " << args[4];
        EXPECT_THAT(r.screen,
                    HasSubstr("Quorix can't validate phone numbers from a local console!"));
        EXPECT_EQ(r.activity_log, "");
        EXPECT_EQ(r.error_log, "");
        EXPECT_EQ(r.transcript, "");
        EXPECT_FALSE(r.busy_file_left);
    }
}

TEST(StartUp, MissingConfigurationEndsWith2) {
    DoorRun run;
    run.build();
    std::filesystem::remove(run.host("C:\\DOOR\\QRIX100.DAT"));
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.activity_log, "");
    EXPECT_THAT(error_lines(r.error_log),
                ElementsAre("Error Accessing the C:\\DOOR\\QRIX100.DAT file.",
                            "C:\\DOOR\\QRIX100.DAT: DOS error 2 (file not found)"));
    EXPECT_FALSE(r.busy_file_left);
}

TEST(StartUp, MissingOrShortStatusFileEndsWith3) {
    for (bool short_file : {false, true}) {
        DoorRun run;
        run.build();
        const std::string status = run.host("C:\\BBS\\STATUS.DAT");
        if (short_file)
            std::filesystem::resize_file(status, 6252);  // one byte short of the record
        else
            std::filesystem::remove(status);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 3) << short_file;
        EXPECT_THAT(error_lines(r.error_log),
                    ElementsAre("Error Accessing the C:\\BBS\\STATUS.DAT file.",
                                short_file ? "C:\\BBS\\Status.dat: I/O error 100 (disk read "
                                             "error): shorter than one record of 6253 bytes"
                                           : "C:\\BBS\\Status.dat: DOS error 2 (file not found)"));
        EXPECT_EQ(log_body(r.activity_log),
                  concat(start_lines(), {"Returning user to KIV ", kHyphens, " "}));
        EXPECT_THAT(r.transcript, EndsWith("Returning you to The wonderful world of KIV ! ! !"));
        EXPECT_FALSE(r.busy_file_left);
    }
}

// The line after the reason's names why the file could not be opened, as the host shows it.
TEST(StartUp, AFileTheDoorCannotOpenIsNamedWithItsCause) {
    const struct {
        const char* bbs_path;
        bool directory_for_status;
        const char* file_line;
    } cases[] = {
        {"/srv/bbs", false,
         "/srv/bbs\\Status.dat: DOS error 3 (path not found): not a DOS path: \"/srv/bbs\" has "
         "forward slashes (a DOS path is a drive letter, a colon and backslashes, as "
         "C:\\BBS\\DATA)"},
        {"D:\\BBS", false,
         "D:\\BBS\\Status.dat: DOS error 3 (path not found): drive D: has no host directory "
         "(QUORIX_DRIVE_D is not set)"},
        {"C:\\NOBBS", false,
         "C:\\NOBBS\\Status.dat: DOS error 3 (path not found): the directory C:\\NOBBS is not "
         "there"},
        {"C:\\BBS", true,
         "C:\\BBS\\Status.dat: DOS error 5 (file access denied): a directory is in its place"},
    };
    for (const auto& c : cases) {
        DoorRun run;
        run.bbs.config.set("bbs_path", c.bbs_path);
        run.build();
        if (c.directory_for_status) {
            const std::string status = run.host("C:\\BBS\\STATUS.DAT");
            std::filesystem::remove(status);
            std::filesystem::create_directory(status);
        }
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 3) << c.bbs_path;
        // The search for a file on a path that is not there leaves DOS error 3, which the
        // exit handler reports first, as it reports every such error.
        const std::vector<std::string> dos_error =
            c.directory_for_status ? std::vector<std::string>{}
                                   : std::vector<std::string>{"DosError Occured - ERROR[3]"};
        EXPECT_EQ(error_lines(r.error_log),
                  concat(dos_error,
                         {"Error Accessing the " + std::string(c.bbs_path) + "\\STATUS.DAT file.",
                          c.file_line}))
            << c.bbs_path;
        EXPECT_THAT(unwrapped(r.stderr_text), HasSubstr(std::string("Quorix.Err: ") + c.file_line))
            << "standard error names it too";
    }
}

TEST(StartUp, UnreachableCallerRecordEndsWith4) {
    struct Case {
        const char* user;
        bool remove_user_file;
        bool read_message;
        std::vector<std::string> file_line;  // the error log's line naming the file
    } cases[] = {
        // past the end of USER.LST
        {"999",
         false,
         true,
         {"C:\\BBS\\DATA\\User.lst: I/O error 100 (disk read error): no record 999: the file "
          "holds 125 records"}},
        // record 0 is the host's reference record, never a caller
        {"0",
         false,
         false,
         {"the user number \"0\" (the door's third parameter) names no caller: the callers are "
          "USER.LST's records 1 to 32767"}},
        {"-3",
         false,
         false,
         {"the user number \"-3\" (the door's third parameter) names no caller: the callers are "
          "USER.LST's records 1 to 32767"}},
        // a word that is not a number, and one past the records' numbers
        {"abc",
         false,
         false,
         {"the user number \"abc\" (the door's third parameter) is not a number"}},
        {"99999",
         false,
         false,
         {"the user number \"99999\" (the door's third parameter) names no caller: the callers "
          "are USER.LST's records 1 to 32767"}},
        // no USER.LST in either data directory
        {"123", true, false, {"C:\\BBS\\DATA2\\USER.LST: DOS error 2 (file not found)"}},
    };
    for (const Case& c : cases) {
        DoorRun run;
        run.args[2] = c.user;
        if (c.remove_user_file) run.bbs.user_lst = mkbbs::Place::none;
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 4) << c.user;
        EXPECT_EQ(
            error_lines(r.error_log),
            concat({std::string("Error Accessing the USER.LST to search for user #") + c.user},
                   c.file_line))
            << c.user;
        EXPECT_EQ(r.screen.find("Unable to Read User.lst") != std::string::npos, c.read_message)
            << c.user;
        EXPECT_EQ(log_body(r.activity_log),
                  concat(start_lines(), {"Returning user to KIV MAINMENU", kHyphens, " "}));
        EXPECT_THAT(r.transcript, EndsWith("Returning you to The Friendly Fox BBS"));
        EXPECT_FALSE(r.busy_file_left);
    }
}

TEST(StartUp, UserRecordInTheSecondDataDirectoryIsRead) {
    DoorRun run;
    run.bbs.user_lst = mkbbs::Place::second;
    run.bbs.config.set("validation_key", "Q");  // stop right after the user record
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 14);
    EXPECT_THAT(r.activity_log, HasSubstr("Validation attempt on : JOHN SMITH #123"));
}

TEST(StartUp, AlreadyValidatedCallerEndsWith13) {
    DoorRun run;
    run.args[2] = "2";
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 13);
    EXPECT_THAT(r.transcript, HasSubstr("You Are Already Validated\r\n"));
    EXPECT_EQ(log_body(r.activity_log),
              concat(start_lines(), {"Validation attempt on : ALICE BROWN #2",
                                     "ALICE BROWN #2 was already validated...",
                                     "Returning user to KIV MAINMENU", kHyphens, " "}));
    EXPECT_EQ(r.error_log, "");
    EXPECT_FALSE(r.busy_file_left);
    EXPECT_THAT(r.transcript, EndsWith("Returning you to The Friendly Fox BBS"));
}

TEST(StartUp, KeyNotFoundEndsWith14WithTheLogInItsOrder) {
    DoorRun run;
    run.bbs.config.set("validation_key", "q");  // a lower-case key matches no "Q" record
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 14);
    const auto lines = crlf_lines(r.activity_log);
    ASSERT_EQ(lines.size(), 6u + 9u);
    EXPECT_THAT(lines[0], StartsWith("     \xDA"));
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(
        log_body(r.activity_log),
        concat(start_lines(), {"Validation attempt on : JOHN SMITH #123",
                               "Validation Key \"q\" was not found in the VALIDATE.DAT File...",
                               "Returning user to KIV MAINMENU", kHyphens, " "}));
    EXPECT_THAT(r.transcript, StartsWith("You Need to be Validated\r\n"));
    EXPECT_THAT(r.transcript, EndsWith("Returning you to The Friendly Fox BBS"));
    EXPECT_EQ(r.error_log, "");
}

TEST(StartUp, MissingKeyFileEndsWith5) {
    DoorRun run;
    run.bbs.validate_dat = mkbbs::Place::none;
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_THAT(error_lines(r.error_log),
                ElementsAre("Error Accessing the VALIDATE.DAT to get the validation information.",
                            "C:\\BBS\\DATA2\\Validate.Dat: DOS error 2 (file not found)"));
    EXPECT_FALSE(r.busy_file_left);
}

TEST(StartUp, BusyNodeRefusesTheCallerAndLeavesTheOtherNodesBusyFile) {
    for (int level : {1, 2}) {
        DoorRun run;
        run.bbs.config.set("log_level", std::to_string(level));
        run.another_node_running = true;
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_THAT(r.transcript,
                    StartsWith("Another NODE is using Quorix right now. Please try it again\r\n"
                               "in a couple of minutes. \r\n"));
        EXPECT_THAT(r.transcript, EndsWith("Returning you to The Friendly Fox BBS"));
        EXPECT_TRUE(r.busy_file_left) << "the running node's file stays";
        EXPECT_EQ(testing_support::read_file(run.host("C:\\DOOR\\QRIXNODE.BSY")),
                  "Quorix v1.0b7 Busy File...\r\n");
        EXPECT_EQ(log_body(r.activity_log),
                  concat(start_lines(), {"Returning user to KIV MAINMENU", kHyphens, " "}))
            << level;
    }
}

// The busy file's lines, its removal too, are for the extensive log (level 2) alone.
TEST(StartUp, ABusyFileNoRunHoldsIsRemovedAndTheRunGoesOn) {
    for (const char* level : {"1", "2"}) {
        DoorRun run;
        run.bbs.put_file("QRIXNODE.BSY", "Quorix v1.0b7 Busy File...\r\n");
        run.bbs.config.set("validation_key", "Q");
        run.bbs.config.set("log_level", level);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 14) << "past the busy file, as far as the key";
        EXPECT_FALSE(r.busy_file_left);
        const std::vector<std::string> busy_lines =
            std::string(level) == "2"
                ? std::vector<std::string>{"Quorix v1.0b7 Busy File of a run that did not end "
                                           "was removed...",
                                           "Quorix v1.0b7 Busy File Created..."}
                : std::vector<std::string>{};
        const std::vector<std::string> deleted =
            std::string(level) == "2"
                ? std::vector<std::string>{"Quorix v1.0b7 Busy File Deleted..."}
                : std::vector<std::string>{};
        EXPECT_EQ(log_body(r.activity_log),
                  concat(concat(concat(start_lines(), busy_lines),
                                concat({"Validation attempt on : JOHN SMITH #123"}, deleted)),
                         {"Validation Key \"Q\" was not found in the VALIDATE.DAT File...",
                          "Returning user to KIV MAINMENU", kHyphens, " "}))
            << "log level " << level;
    }
}

TEST(StartUp, ExtensiveLogRecordsTheBusyFile) {
    DoorRun run;
    run.bbs.config.set("log_level", "2");
    run.bbs.config.set("validation_key", "Q");
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 14);
    EXPECT_EQ(
        log_body(r.activity_log),
        concat(start_lines(),
               {"Quorix v1.0b7 Busy File Created...", "Validation attempt on : JOHN SMITH #123",
                "Quorix v1.0b7 Busy File Deleted...",
                "Validation Key \"Q\" was not found in the VALIDATE.DAT File...",
                "Returning user to KIV MAINMENU", kHyphens, " "}));
    EXPECT_THAT(r.screen, HasSubstr("Quorix v1.0b7 Busy File Created..."));
}

TEST(StartUp, NoPortEndsWith12AtTheFirstWait) {
    DoorRun run;
    run.wire_port = false;
    run.bbs.put_file("QRIXOPEN.MSG", "Welcome\r\n\x10xPaused here\r\n");
    // The first wait sees the carrier missing at once, not when the idle wait would next
    // have woken: a door still running after a second of machine time has its screen taken.
    run.snapshots_at_ms = {1000};
    const auto r = run.run();
    EXPECT_EQ(r.snapshots.at(0), "") << "the door still waited at 1 s";
    EXPECT_EQ(r.exit_code, 12);
    EXPECT_THAT(r.screen, HasSubstr("No hardware for port 2"));
    // Standard error says why, without the screen's line.
    EXPECT_THAT(r.stderr_text, HasSubstr("Quorix.Err: COM2 has no UART: QUORIX_COM2 is not set\n"));
    EXPECT_THAT(r.stderr_text, Not(HasSubstr("No hardware for port 2")));
    EXPECT_THAT(r.screen, HasSubstr("Press any Key to Continue"));
    // The line before the reason's own says why the carrier never came: no port was set.
    EXPECT_EQ(log_body(r.activity_log),
              concat(start_lines(), {"Validation attempt on : JOHN SMITH #123",
                                     "COM2 has no UART: QUORIX_COM2 is not set",
                                     "JOHN SMITH Dropped Carrier on Quorix...",
                                     "Returning user to KIV MAINMENU", kHyphens, " "}));
    EXPECT_EQ(error_lines(r.error_log),
              std::vector<std::string>{"COM2 has no UART: QUORIX_COM2 is not set"});
    EXPECT_EQ(r.transcript, "");
    EXPECT_FALSE(r.busy_file_left);
}

TEST(StartUp, NoTimeLeftEndsWith11AtTheFirstWait) {
    DoorRun run;
    run.args[1] = "0";
    run.bbs.put_file("QRIXOPEN.MSG", "Welcome\r\n\x10xPaused here\r\n");
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 11);
    EXPECT_THAT(r.transcript, HasSubstr("\r\nPress any Key to Continue\r\n\a3 Minute Inactivity "
                                        "Timer has expired!"));
    EXPECT_EQ(log_body(r.activity_log),
              concat(start_lines(), {"Validation attempt on : JOHN SMITH #123",
                                     "3 Minute Inactivity Timer Expired on JOHN SMITH",
                                     "Returning user to KIV MAINMENU", kHyphens, " "}));
    EXPECT_THAT(r.transcript, EndsWith("Returning you to The Friendly Fox BBS"));
    EXPECT_FALSE(r.busy_file_left);
}

TEST(StartUp, CarrierLostWhileWaitingEndsWith12) {
    DoorRun run;
    run.bbs.put_file("QRIXOPEN.MSG", "Welcome\r\n\x10xPaused here\r\n");
    run.script.expect("Press any Key to Continue").wait(5000).hang_up();
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 12);
    EXPECT_THAT(r.activity_log, HasSubstr("JOHN SMITH Dropped Carrier on Quorix..."));
    EXPECT_FALSE(r.busy_file_left);
}

}  // namespace

namespace {

TEST(StartUp, ALockedRateAbove65535IsShownAndProgrammedAsGiven) {
    DoorRun run;
    run.args[0] = "115200";
    testing_support::gives_a_long_distance_number(run.script);
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.screen, HasSubstr("Connected on COM2 at 115200 Baud"));
    EXPECT_THAT(r.line_events, HasSubstr("rate 115200"));
}

TEST(StartUp, OnlyTheText1TurnsAnsiOn) {
    struct Case {
        const char* param;
        bool ansi;
    } cases[] = {{"1", true}, {"01", false}, {"Y", false}, {"ON", false}, {"0", false}};
    for (const Case& c : cases) {
        DoorRun run;
        run.args[3] = c.param;
        testing_support::gives_a_long_distance_number(run.script);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 0) << c.param;
        // The sample's opening screen in colour starts by clearing the caller's screen.
        EXPECT_EQ(r.transcript.find("\x1b[2J") != std::string::npos, c.ansi) << c.param;
        EXPECT_THAT(r.transcript, HasSubstr("Welcome to ")) << c.param;
    }
}

TEST(StartUp, APortThatCannotBeInstalledIsReportedAndStartUpGoesOn) {
    struct Case {
        const char* port;
        const char* text;
    } cases[] = {{"5", "Invalid port number: 5"},
                 {"-1", "Invalid port number: -1"},
                 {"3", "No hardware for port 3"}};
    for (const Case& c : cases) {
        DoorRun run;
        run.args[4] = c.port;
        run.bbs.config.set("validation_key", "Q");
        const auto r = run.run();
        EXPECT_THAT(r.screen, HasSubstr(c.text)) << c.port;
        EXPECT_EQ(r.exit_code, 14) << "the configuration and the host files were still read";
    }
}

}  // namespace

namespace {

// At 2400 bit/s the line is slower than the door's output: "You Need to be Validated" and
// its line end are still queued when the opening screen starts, and the screen display's
// clearing of the transmit ring drops what has not gone out. What the caller gets must be
// what a caller on a real line gets, byte for byte: the rig paces as the real lines do.
TEST(StartUp, AtTwentyFourHundredTheOpeningScreenCutsTheQueuedGreeting) {
    DoorRun run;
    run.args[3] = "1";
    testing_support::gives_a_long_distance_number(run.script);
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.transcript, StartsWith("You Need to \x1b[2J\x1b[1;33m   Welcome to "));
}

}  // namespace

namespace {

// Files the door cannot use end it as failed file operations, with the I/O error number and
// no reason line of their own.
TEST(StartUp, FileFailuresEndWithTheirIoNumber) {
    {
        // An activity log that is there but cannot be opened for appending: its first write
        // fails as "file not open".
        DoorRun run;
        run.build();
        std::filesystem::create_directory(run.host("C:\\DOOR\\QUORIX10.LOG"));
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 103);
        // The failed file is a log: standard error alone names it.
        EXPECT_EQ(r.error_log, "");
        EXPECT_THAT(r.stderr_text,
                    HasSubstr("C:\\DOOR\\QUORIX10.LOG: I/O error 103 (file not open)"));
        EXPECT_FALSE(r.busy_file_left);
    }
    {
        // An opening screen whose read fails at its end-of-file test.
        DoorRun run;
        run.build();
        std::filesystem::remove(run.host("C:\\DOOR\\QRIXOPEN.MSG"));
        std::filesystem::create_symlink("/proc/self/mem", run.host("C:\\DOOR\\QRIXOPEN.MSG"));
        run.bbs.drives['P'] = "/proc/self";  // the link stays inside the drive map
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 100);
        EXPECT_THAT(r.stderr_text,
                    HasSubstr("C:\\DOOR\\QRIXOPEN.MSG: I/O error 100 (disk read error)\n"));
        EXPECT_THAT(r.screen, HasSubstr("C:\\DOOR\\QRIXOPEN.MSG: I/O error 100 (disk read error)"));
        EXPECT_THAT(scenario::error_lines(r.error_log),
                    ElementsAre("C:\\DOOR\\QRIXOPEN.MSG: I/O error 100 (disk read error)"));
        EXPECT_THAT(r.activity_log, HasSubstr("Returning user to KIV MAINMENU"));
    }
}

// A failed file operation whose number is also a reason's is no such reason: the error log
// names the file and the error, never the other reason's file, and the run closes as any.
TEST(StartUp, AFileFailureIsNeverTakenForTheReasonOfItsNumber) {
    const struct {
        const char* what;
        std::function<void(DoorRun&)> damage;
        int exit_code;
        const char* report;
        std::vector<std::string> error_lines;
    } cases[] = {
        {"the bad-number list is a directory (5, as VALIDATE.DAT's reason)",
         [](DoorRun& r) {
             std::filesystem::remove(r.host("C:\\DOOR\\QRIX_BAD.FON"));
             std::filesystem::create_directory(r.host("C:\\DOOR\\QRIX_BAD.FON"));
         },
         5,
         "C:\\DOOR\\QRIX_BAD.FON: DOS error 5 (file access denied)",
         {"C:\\DOOR\\QRIX_BAD.FON: DOS error 5 (file access denied)"}},
        {"a letter's board directory is missing (3, as STATUS.DAT's reason)",
         [](DoorRun& r) {
             r.bbs.config.set("phone_vals", "0");  // the number is refused, with a letter
             r.build();
             std::filesystem::remove_all(r.host("C:\\BBS\\MSGS\\EMAIL"));
         },
         3,
         "C:\\BBS\\MSGS\\EMAIL\\1.MSG: DOS error 3 (path not found)",
         // The scan of the missing directory left its DOS error, which is reported first.
         {"DosError Occured - ERROR[3]",
          "C:\\BBS\\MSGS\\EMAIL\\1.MSG: DOS error 3 (path not found)"}},
    };
    for (const auto& c : cases) {
        DoorRun run;
        run.build();
        c.damage(run);
        testing_support::confirms_the_number(run.script);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(error_lines(r.error_log), c.error_lines) << c.what;
        // Once on standard error, a line of its own, and on the screen.
        const std::string line = std::string(c.report) + "\n";
        EXPECT_THAT(r.stderr_text, HasSubstr(line)) << c.what;
        EXPECT_EQ(r.stderr_text.find(line), r.stderr_text.rfind(line)) << c.what;
        EXPECT_TRUE(r.stderr_text.starts_with(line) ||
                    r.stderr_text.find("\n" + line) != std::string::npos)
            << c.what;
        EXPECT_THAT(r.screen, HasSubstr(c.report)) << c.what;
        EXPECT_THAT(r.activity_log,
                    EndsWith("Returning user to KIV MAINMENU\r\n" + kHyphens + "\r\n \r\n"))
            << c.what;
        EXPECT_THAT(r.transcript, HasSubstr("Returning you to The Friendly Fox BBS")) << c.what;
    }
}

}  // namespace
