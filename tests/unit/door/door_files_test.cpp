// The door's own files: the activity log and its batches, the error log, the busy file,
// and the caller's record written back to USER.LST.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "door/activity_log.h"
#include "door/busy_file.h"
#include "door/exit_handler.h"
#include "door/host_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "session/run.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/build_tree.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::crlf_lines;
using testing_support::host_exists;
using testing_support::read_file;
using testing_support::run_in_child;
using testing_support::TempDir;

// The sample BBS on drive C:, the door in C:\DOOR as its current directory, the door's
// values as start-up leaves them.
class DoorFiles : public ::testing::Test {
protected:
    void SetUp() override {
        bbs_.drives = {{'C', dir_.path()}};
        bbs_.user_lst = mkbbs::Place::second;
        mkbbs::build(bbs_);
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_ / "DOOR");
        pc::Settings s;
        s.drives = bbs_.drives;
        s.virtual_clock = true;
        pc::boot(s);
        session::reset();
        session::run.door_dir = "C:\\DOOR";
        session::run.config = records::ConfigRecord::defaults();
        door::clear_log_buffer();
    }
    void TearDown() override { std::filesystem::current_path(old_cwd_); }

    std::string log() const { return read_file(dir_ / "DOOR/QUORIX10.LOG"); }
    std::string error_log() const { return read_file(dir_ / "DOOR/Quorix.Err"); }

    TempDir dir_;
    mkbbs::Description bbs_ = mkbbs::sample();
    std::filesystem::path old_cwd_;
};

TEST_F(DoorFiles, TheLogIsWrittenInBatchesOfFour) {
    door::log_line("one");
    door::log_line("two");
    door::log_line("three");
    EXPECT_FALSE(host_exists(dir_ / "DOOR/QUORIX10.LOG")) << "three lines stay in the buffer";
    door::log_line("four");
    auto lines = crlf_lines(log());
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
              (std::vector<std::string>{"one", "two", "three", "four"}));
    door::log_line(std::string(120, 'x'));
    door::log_line("");  // an empty slot is left out
    door::flush_log_now();
    lines = crlf_lines(log());
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[10], std::string(80, 'x')) << "a line is stored cut to 80 characters";
}

// The buffer is the log's own value for the run: a fresh run starts it empty, whatever the
// run before left in it.
TEST_F(DoorFiles, AFreshRunStartsWithAnEmptyLogBuffer) {
    door::log_line("left over");
    door::log_line("from the run before");
    session::reset();
    session::run.door_dir = "C:\\DOOR";
    session::run.config = records::ConfigRecord::defaults();
    door::log_line("one");
    door::log_line("two");
    door::log_line("three");
    EXPECT_FALSE(host_exists(dir_ / "DOOR/QUORIX10.LOG")) << "the new run's three lines wait";
    door::log_line("four");
    const auto lines = crlf_lines(log());
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
              (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST_F(DoorFiles, ANewLogStartsWithItsHeaderBox) {
    const std::string bars(67, '\xC4');
    const auto header = crlf_lines(door::activity_log_header());
    EXPECT_THAT(
        header,
        ElementsAre("     \xDA" + bars + "\xBF",
                    "     \xB3          Quorix Log File - Created by: Quorix v1.00 BETA"
                    "          \xB3",
                    "     \xB3" + bars + "\xB3", ::testing::_, "     \xC0" + bars + "\xD9", ""));
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(header[i].size(), 74u) << i;
    const auto error_header = crlf_lines(door::error_log_header());
    EXPECT_EQ(error_header[1],
              "     \xB3        Quorix \"Error\" Log  - Created by: Quorix v1.0b BETA        \xB3");
    EXPECT_EQ(error_header[1].size(), 74u);

    door::flush_log_now();  // nothing pending: the file is still made, with its box only
    EXPECT_EQ(log(), door::activity_log_header());
    std::filesystem::remove(dir_ / "DOOR/QUORIX10.LOG");
    door::log_line("again");
    door::flush_log_now();
    EXPECT_EQ(log(), door::activity_log_header() + "again\r\n") << "a deleted log starts anew";
}

TEST_F(DoorFiles, TheErrorLogHasOneHaltedLinePerRun) {
    for (int run = 0; run < 2; ++run) {
        const auto r = run_in_child([] {
            door::write_error_log("first");
            door::write_error_log("second");
        });
        EXPECT_EQ(r.exit_code, 0);
    }
    const std::string halted = "Quorix Halted with these \"ERRORS\" on March 07, 1992 at 10:00:00";
    auto lines = crlf_lines(error_log());
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 6, lines.end()),
        (std::vector<std::string>{"", halted, "first", "second", "", halted, "first", "second"}));
}

// A name from USER.LST or a modem's answer holding a Ctrl-Z, a line end or a terminal's
// escape sequence: each log keeps every line whole, in its place, with '?' for each control
// byte (one for one, so the 80-character cut stays where it was), and the next batch and
// the next run add their lines after it. Standard error gets the error log's line escaped.
TEST_F(DoorFiles, AControlByteInALineNeverEndsOrCutsALog) {
    const struct {
        std::string text;
        std::string line;  // in either log; the activity log cuts it at 80
    } cases[] = {
        {"Validation attempt on : JOHN\x1ASMITH #123", "Validation attempt on : JOHN?SMITH #123"},
        {"Dial Attempt #1 Modem Result=CONNECT\r\n2400",
         "Dial Attempt #1 Modem Result=CONNECT??2400"},
        {"JOHN \x1B]0;PWNED\x07SMITH Dropped Carrier on Quorix...",
         "JOHN ?]0;PWNED?SMITH Dropped Carrier on Quorix..."},
        {std::string("NUL\0DEL\x7F", 8) + "\x1B[2J", "NUL?DEL??[2J"},
        {std::string(78, 'x') + "\x1A\x1Ayz", std::string(78, 'x') + "??yz"},
    };
    for (int run = 0; run < 2; ++run) {
        const auto r = run_in_child([&cases] {
            for (const auto& c : cases) door::log_line(c.text);
            door::flush_log_now();
            for (const auto& c : cases) door::write_error_log(c.text);
        });
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_THAT(r.err, HasSubstr("Quorix.Err: JOHN \\x1B]0;PWNED\\x07SMITH Dropped"));
        EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
    }
    std::vector<std::string> logged, errors;
    for (int run = 0; run < 2; ++run) {
        errors.insert(errors.end(), {"",
                                     "Quorix Halted with these \"ERRORS\" on March 07, 1992 "
                                     "at 10:00:00"});
        for (const auto& c : cases) {
            logged.push_back(c.line.substr(0, 80));
            errors.push_back(c.line);
        }
    }
    const auto log_lines = crlf_lines(log());
    EXPECT_EQ(std::vector<std::string>(log_lines.begin() + 6, log_lines.end()), logged);
    const auto error_lines = crlf_lines(error_log());
    EXPECT_EQ(std::vector<std::string>(error_lines.begin() + 6, error_lines.end()), errors);
}

TEST_F(DoorFiles, ALogThatCannotBeOpenedEndsTheDoorNamedOnStandardErrorAlone) {
    std::filesystem::create_directory(dir_ / "DOOR/QUORIX10.LOG");
    const auto r = run_in_child([] {
        door::install_exit_handler();
        for (int i = 0; i < 4; ++i) door::log_line("line");
    });
    EXPECT_EQ(r.exit_code, 103) << "the first write to the log that would not open";
    // The closing lines meet the same failure: it is reported once, and not in the error log.
    const std::string report = "C:\\DOOR\\QUORIX10.LOG: I/O error 103 (file not open)";
    EXPECT_THAT(r.err, HasSubstr(report + "\n"));
    EXPECT_EQ(r.err.find(report), r.err.rfind(report)) << r.err;
    EXPECT_FALSE(host_exists(dir_ / "DOOR/Quorix.Err"));
}

// A file operation marked fatal that fails ends the door with its I/O number, but that
// number is never one of the termination reasons, even where the two are equal: no reason's
// line, no stop at once for 2 and 25, the closing lines all the same, and the error log and
// standard error name the error and the file.
TEST_F(DoorFiles, AFailedFileOperationIsNamedAndNeverTakenForAReason) {
    enum class Step { open, open_with_mode_7, seek_to_minus_1 };
    const struct {
        const char* what;
        const char* file;
        Step step;
        int exit_code;  // each is a reason's number too
        const char* report;
    } cases[] = {
        {"file not found (QRIX100.DAT's 2, which stops at once)", "NOSUCH.LST", Step::open, 2,
         "C:\\DOOR\\NOSUCH.LST: DOS error 2 (file not found)"},
        {"path not found (STATUS.DAT's 3)", "NODIR\\A.LST", Step::open, 3,
         "C:\\DOOR\\NODIR\\A.LST: DOS error 3 (path not found)"},
        {"access denied (VALIDATE.DAT's 5)", "C:\\BBS\\DATA", Step::open, 5,
         "C:\\BBS\\DATA: DOS error 5 (file access denied)"},
        {"an invalid access code, as EINVAL maps (carrier lost's 12)", "QRIX100.DAT",
         Step::open_with_mode_7, 12,
         "C:\\DOOR\\QRIX100.DAT: DOS error 12 (invalid file access code)"},
        {"a seek error (the local console's 25, which stops at once)", "QRIX100.DAT",
         Step::seek_to_minus_1, 25, "C:\\DOOR\\QRIX100.DAT: DOS error 25 (seek error)"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir_ / "DOOR/QUORIX10.LOG");
        std::filesystem::remove(dir_ / "DOOR/Quorix.Err");
        const auto r = run_in_child([&c] {
            door::install_exit_handler();
            door::log_line("Validation attempt on : JOHN SMITH #123");
            pc::dos::RecordFile file(1);
            file.assign(c.file);
            if (c.step == Step::seek_to_minus_1) {
                if (file.reset() != 0) _exit(121);
                pc::io_check(file.seek(-1));
            }
            pc::io_check(file.reset(c.step == Step::open ? pc::dos::kOpenReadWrite : 7));
            _exit(122);  // not reached: the failure ends the door
        });
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        // Standard error gets the screen (its last line the report) and the report.
        EXPECT_THAT(r.err, HasSubstr(std::string(c.report) + "\n")) << c.what;
        const auto errors = crlf_lines(error_log());
        ASSERT_EQ(errors.size(), 9u) << c.what << "\n" << error_log();
        EXPECT_EQ(errors[8], c.report) << c.what;
        const auto lines = crlf_lines(log());
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
                  (std::vector<std::string>{"Validation attempt on : JOHN SMITH #123",
                                            "Returning user to KIV ", std::string(69, '-'), " "}))
            << c.what;
    }
}

TEST_F(DoorFiles, TheBusyFileIsHeldForTheRunAndAnotherRunsFileIsLeftAlone) {
    const std::string busy = dir_ / "DOOR/QRIXNODE.BSY";
    const std::string line = "Quorix v1.0b7 Busy File...\r\n";
    const struct {
        const char* what;
        const char* there;  // the busy file's bytes before the start; nullptr: none
        bool held;          // another open of it holds its lock (a running door)
        bool taken;
        std::vector<std::string> log;
    } cases[] = {
        {"no busy file",
         nullptr,
         false,
         true,
         {"Quorix v1.0b7 Busy File Created...", "Quorix v1.0b7 Busy File Deleted..."}},
        {"one a run that did not end left",
         "left\r\n",
         false,
         true,
         {"Quorix v1.0b7 Busy File of a run that did not end was removed...",
          "Quorix v1.0b7 Busy File Created...", "Quorix v1.0b7 Busy File Deleted..."}},
        {"an empty one no run holds (after a moment for a start making it)",
         "",
         false,
         true,
         {"Quorix v1.0b7 Busy File of a run that did not end was removed...",
          "Quorix v1.0b7 Busy File Created...", "Quorix v1.0b7 Busy File Deleted..."}},
        {"a running door's", "Quorix v1.0b7 Busy File...\r\n", true, false, {}},
        {"an empty one a start holds", "", true, false, {}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir_ / "DOOR/QUORIX10.LOG");
        std::filesystem::remove(busy);
        door::clear_log_buffer();
        session::run.config.set_log_level(2);
        pc::dos::RecordFile other(1);
        if (c.there) {
            testing_support::write_file(busy, c.there);
            other.assign("C:\\DOOR\\QRIXNODE.BSY");
            ASSERT_EQ(other.reset(), pc::dos::kOk) << c.what;
            if (c.held) {
                ASSERT_EQ(other.lock(0, 1), pc::dos::kOk) << c.what;
            }
        }
        EXPECT_EQ(door::take_busy_file(), c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(read_file(busy), line) << c.what;
            pc::dos::RecordFile probe(1);
            probe.assign("C:\\DOOR\\QRIXNODE.BSY");
            ASSERT_EQ(probe.reset(), pc::dos::kOk) << c.what;
            EXPECT_EQ(probe.lock(0, 1), pc::dos::kLockViolation) << c.what << ": held for the run";
        } else {
            EXPECT_EQ(read_file(busy), c.there) << c.what << ": left as it was";
        }
        door::remove_busy_file();
        EXPECT_EQ(host_exists(busy), c.held) << c.what << ": only this run's own file goes";
        door::flush_log_now();
        const auto lines = crlf_lines(log());
        EXPECT_EQ(
            lines.size() < 6 ? lines : std::vector<std::string>(lines.begin() + 6, lines.end()),
            c.log)
            << c.what;
    }
}

TEST_F(DoorFiles, TheCallersRecordIsWrittenBackWhereItWasFound) {
    const std::string second = dir_ / "BBS/DATA2/USER.LST";
    ASSERT_TRUE(host_exists(second));
    ASSERT_FALSE(host_exists(dir_ / "BBS/DATA/USER.LST"));
    const std::string before = read_file(second);
    session::run.user_number = 123;
    const auto r = run_in_child([] {
        session::run.node_status.set_string_at(records::NodeStatusRecord::kFirstDataDir,
                                               "C:\\BBS\\DATA\\");
        session::run.node_status.set_string_at(records::NodeStatusRecord::kSecondDataDir,
                                               "C:\\BBS\\DATA2\\");
        door::read_caller_record();
        session::run.user.set_security_level(50);
        door::UserFileWriter writer;
        if (writer.open() != 0 || writer.position() != 0 || writer.write_caller_record() != 0 ||
            writer.close() != 0)
            _exit(1);
    });
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string expected = before;
    expected[123 * 585 + 497] = 50;  // the security level, and nothing else
    EXPECT_TRUE(read_file(second) == expected);
    EXPECT_FALSE(host_exists(dir_ / "BBS/DATA/USER.LST"));
}

}  // namespace
