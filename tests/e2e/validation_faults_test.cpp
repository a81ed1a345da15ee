// Faults at each write of a validating call, through the real door over the modem simulator:
// a disk that fails (EIO) or is full (ENOSPC) at the user record's write or at the activity
// log's flush before it (a test-only library in the door makes those writes fail), and a
// file-size limit (RLIMIT_FSIZE, as `ulimit -f` sets it for a BBS's doors) at several sizes,
// down to one that cuts the record's own write one byte short of its end. Whatever the fault,
// the door ends through its exit handler with an error line naming the file, the caller's
// record, the trashcan list and PRE_VAL.LST stay byte for byte as they were, and the same
// caller is validated by the next call. A record that cannot be put back whole keeps the
// validation counted, and says so. Nodes that share one trashcan list each put their lines
// in whole, under its lock. The calls of a test run side by side.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>

#include "tests/e2e/door_call.h"
#include "tests/e2e/door_launch.h"
#include "tests/support/child_process.h"
#include "tests/support/sample_bbs.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::DoorCall;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::read_file;
namespace fs = std::filesystem;

constexpr std::size_t kUserSize = 585;
constexpr std::size_t kSecurityLevel = 497;  // the level's byte in a user record
constexpr int kCaller = 123;                  // JOHN SMITH, the sample's new caller
const char* const kUserList = "C:\\BBS\\DATA\\USER.LST";
const char* const kTrashcan = "C:\\DOOR\\QRIXTRSH.FON";
const char* const kPreVal = "C:\\DOOR\\PRE_VAL.LST";
const char* const kLog = "C:\\DOOR\\QUORIX10.LOG";

// JOHN SMITH says the record's number is not his and types 555-123-9999, which his own line
// of PRE_VAL.LST pre-validates with key B: the trashcan list gets a ";DATA" line for it and a
// ";VOICE" line for the record's 555-123-4567.
const char* const kTypesHisOtherNumber =
    "expect \"? (Y/N) \" send \"N\"\n"
    "expect \": \" send \"5551239999\\r\"\n"
    "expect \"? (Y/N) \" send \"Y\"\n";
const char* const kPreValList =
    "* 555-444-5555 OLD CALLER KEY=A\r\n555-123-9999 JOHN SMITH KEY=B\r\n"
    "555-222-3333 MARY JONES KEY=B\r\n";

// A trashcan list the sysop keeps, with earlier validations: 1990 bytes, so that a limit of
// 2000 falls inside the new lines.
std::string earlier_validations() {
    std::string list = "; Validated numbers of The Friendly Fox BBS\r\n";
    for (int i = 0; list.size() < 1990 - 80; ++i)
        list += "555-000-" + std::to_string(1000 + i) +
                " ;DATA   EARLIER CALLER                 7      01/02/92 12:00:00\r\n";
    list += std::string(1990 - list.size() - 2, ';') + "\r\n";
    return list;
}

// An activity log of earlier calls, 990 bytes, so that a limit of 1000 falls at the log's
// first lines of this call.
std::string earlier_log() {
    std::string log;
    while (log.size() < 990 - 70) log += std::string(66, '-') + "\r\n";
    log += std::string(990 - log.size() - 2, ' ') + "\r\n";
    return log;
}

// The write a fault hits: the library's settings for the door.
struct WriteFault {
    const char* file;  // DOS path of the file whose writes fail
    int error;         // EIO or ENOSPC
    const char* text = nullptr;  // the first failing write holds it (nullptr: the first write)
    int times = 1;               // writes that fail from there (0: every one)
};

struct Row {
    const char* what;
    std::optional<WriteFault> fault;
    rlim_t limit = 0;  // the file-size limit, 0 for none
    int exit_code;
    const char* error_file;  // where the error line is: "Quorix.Err" or "stderr"
    std::string error_line;
    // Why the log says the validation was not counted, when the fault came after the
    // validation began spending (nullptr: it came before, and nothing was spent).
    const char* not_counted = "the user record could not be written";
};

void arrange(DoorCall& c) {
    c.bbs.put_file("PRE_VAL.LST", kPreValList);
    c.bbs.put_file("QRIXTRSH.FON", earlier_validations());
    c.bbs.put_file("QUORIX10.LOG", earlier_log());
    c.script = kTypesHisOtherNumber;
}

void set_fault(DoorCall& c, const WriteFault& f) {
    c.environment.push_back({"LD_PRELOAD", WRITE_FAULTS_SHIM});
    c.environment.push_back({"QUORIX_FAULT_FILE", c.host(f.file)});
    c.environment.push_back({"QUORIX_FAULT_ERRNO", std::to_string(f.error)});
    c.environment.push_back({"QUORIX_FAULT_TIMES", std::to_string(f.times)});
    if (f.text != nullptr) c.environment.push_back({"QUORIX_FAULT_TEXT", f.text});
}

// The files of one BBS as the calls leave them.
struct Files {
    std::string users, trashcan, pre_val;
    explicit Files(const DoorCall& c)
        : users(read_file(c.host(kUserList))),
          trashcan(read_file(c.host(kTrashcan))),
          pre_val(read_file(c.host(kPreVal))) {}
};

char level_of(const std::string& users) { return users[kCaller * kUserSize + kSecurityLevel]; }

// Copies the tree of one call's BBS over another's, for a next call on the same BBS.
void copy_tree(const std::string& from, const std::string& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

TEST(ValidationFaults, AFaultAtEachWriteOfAValidatingCallTakesNothingFromTheCaller) {
    const std::string user_error = "C:\\BBS\\DATA\\User.lst: I/O error 101 (disk write error)";
    const std::string log_error = "C:\\DOOR\\QUORIX10.LOG: I/O error 101 (disk write error)";
    const std::string list_error = "C:\\DOOR\\QRIXTRSH.FON: I/O error 101 (disk write error)";
    // The line the screening logs right before the validation: the validation's flush is the
    // write that holds it.
    const char* const before_validation = "Pre-Validation Check on User Passed!";
    const Row rows[] = {
        {"EIO at the user record's write", WriteFault{kUserList, EIO}, 0, 9, "Quorix.Err",
         user_error},
        {"ENOSPC at the user record's write", WriteFault{kUserList, ENOSPC}, 0, 9, "Quorix.Err",
         user_error},
        {"EIO at the log's flush before it", WriteFault{kLog, EIO, before_validation}, 0, 101,
         "stderr", log_error, nullptr},
        {"ENOSPC at the log's flush before it, the disk full from there",
         WriteFault{kLog, ENOSPC, before_validation, 0}, 0, 101, "stderr", log_error, nullptr},
        {"files limited to 1000 bytes: the log's first lines", std::nullopt, 1000, 101, "stderr",
         log_error, nullptr},
        {"files limited to 2000 bytes: the trashcan list's new lines", std::nullopt, 2000, 101,
         "Quorix.Err", list_error, "the door ended before raising it"},
        {"files limited to below the caller's record", std::nullopt, kCaller * kUserSize, 9,
         "Quorix.Err", user_error},
        {"files limited to one byte short of the record's end", std::nullopt,
         (kCaller + 1) * kUserSize - 1, 9, "Quorix.Err", user_error},
    };
    std::vector<std::unique_ptr<DoorCall>> faulty, next;
    // Each BBS as it was before its call.
    std::vector<std::shared_ptr<std::optional<Files>>> before;
    std::vector<DoorCall*> running;
    for (const Row& row : rows) {
        faulty.push_back(std::make_unique<DoorCall>());
        DoorCall& c = *faulty.back();
        arrange(c);
        if (row.fault) set_fault(c, *row.fault);
        c.file_size_limit = row.limit;
        before.push_back(std::make_shared<std::optional<Files>>());
        c.after_build = [files = before.back()](DoorCall& d) { files->emplace(d); };
        c.start();
        running.push_back(&c);
    }
    const std::vector<int> codes = DoorCall::finish_all(running);

    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const DoorCall& c = *faulty[i];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(codes[i], row.exit_code) << "-1: killed\n" << c.door_output();
        EXPECT_FALSE(c.busy_file_left()) << "the exit handler ran";
        const std::string errors =
            std::string(row.error_file) == "stderr" ? c.door_output() : c.error_log();
        EXPECT_THAT(errors, HasSubstr(row.error_line)) << row.error_file;
        const Files after(c);
        ASSERT_TRUE(before[i]->has_value());
        const Files& was = **before[i];
        EXPECT_TRUE(after.users == was.users) << "the record is unchanged";
        EXPECT_EQ(level_of(after.users), 10);
        EXPECT_EQ(after.trashcan, was.trashcan);
        EXPECT_EQ(after.pre_val, was.pre_val);
        for (const char* work : {"C:\\DOOR\\$TMPVAL$.$$$", "C:\\DOOR\\$TMPFON$.$$$",
                                 "C:\\DOOR\\$QRIX$.TPL"})
            EXPECT_FALSE(fs::exists(c.host(work))) << work;
        if (row.not_counted != nullptr) {
            EXPECT_THAT(c.activity_log(),
                        HasSubstr("Validation of 555-123-9999 was not counted: " +
                                  std::string(row.not_counted) + "\r\n"));
        } else {
            EXPECT_THAT(c.activity_log(), Not(HasSubstr("was not counted")));
        }
        EXPECT_THAT(c.activity_log(), Not(HasSubstr("Pre-Validated using")));
    }

    // The next call of the same caller on each BBS, without the fault.
    running.clear();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        next.push_back(std::make_unique<DoorCall>());
        DoorCall& c = *next.back();
        arrange(c);
        const std::string drive = faulty[i]->host("C:\\");
        c.after_build = [drive](DoorCall& d) { copy_tree(drive, d.host("C:\\")); };
        c.start();
        running.push_back(&c);
    }
    const std::vector<int> next_codes = DoorCall::finish_all(running);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::string(rows[i].what) + ", the next call");
        const DoorCall& c = *next[i];
        EXPECT_EQ(next_codes[i], 0) << c.door_output() << c.activity_log();
        EXPECT_THAT(c.activity_log(),
                    HasSubstr("JOHN SMITH #123 Pre-Validated using Validation Key of [B]"));
        const Files after(c);
        EXPECT_EQ(level_of(after.users), 80) << "raised with key B";
        EXPECT_THAT(after.trashcan, HasSubstr("555-123-9999 ;DATA   JOHN SMITH"));
        EXPECT_THAT(after.trashcan, HasSubstr("555-123-4567 ;VOICE  JOHN SMITH"));
        EXPECT_THAT(after.pre_val, HasSubstr("\r\n* 555-123-9999 JOHN SMITH KEY=B\r\n"));
    }
}

// When the record's write went in only in part and the disk fails the write back as well,
// the record may be half raised: the number stays counted (the entry stays, the line stays
// spent), and the error log names it.
TEST(ValidationFaults, ARecordThatCannotBePutBackWholeKeepsTheNumberCounted) {
    DoorCall c;
    arrange(c);
    set_fault(c, WriteFault{kUserList, EIO, nullptr, 0});
    c.environment.push_back({"QUORIX_FAULT_PART", "1"});
    c.start();
    const int code = c.finish();
    EXPECT_EQ(code, 9) << c.door_output();
    EXPECT_THAT(c.error_log(),
                HasSubstr("Validation of 555-123-9999 stays counted in C:\\DOOR\\QRIXTRSH.FON: "
                          "the user record could not be put back as it was "
                          "(C:\\BBS\\DATA\\User.lst: I/O error 101 (disk write error))"));
    EXPECT_THAT(c.error_log(), HasSubstr("Error Accessing the USER.LST to update JOHN SMITH"));
    EXPECT_THAT(c.activity_log(), Not(HasSubstr("was not counted")));
    const Files after(c);
    EXPECT_THAT(after.trashcan, HasSubstr("555-123-9999 ;DATA   JOHN SMITH"));
    EXPECT_THAT(after.trashcan, HasSubstr("555-123-4567 ;VOICE  JOHN SMITH"));
    EXPECT_THAT(after.pre_val, HasSubstr("\r\n* 555-123-9999 JOHN SMITH KEY=B\r\n"));
}

// An entry line to its end: the user number, the date and the time of day after the name.
bool whole_entry(const std::string& line) {
    static const std::regex entry(".{52}123    \\d\\d/\\d\\d/\\d{2,3} \\d\\d:\\d\\d:\\d\\d");
    return std::regex_match(line, entry);
}

// Four nodes, each with a door directory (and BBS) of its own, validate at once, three times
// over, into one trashcan list they share by its path (drive T:, option [X] T:\TRASH.FON):
// the list starts with one header, and each validation's ";DATA" and ";VOICE" lines stand
// whole and together.
TEST(SharedTrashcan, NodesValidatingAtOnceEachPutTheirLinesInWhole) {
    constexpr int kNodes = 4;
    constexpr int kRounds = 3;
    testing_support::TempDir shared;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<DoorCall>> calls;
        std::vector<DoorCall*> running;
        for (int n = 0; n < kNodes; ++n) {
            calls.push_back(std::make_unique<DoorCall>());
            DoorCall& c = *calls.back();
            const std::string name = "NODE " + std::to_string(n) + " CALLER";
            const std::string digits = "555123900" + std::to_string(n);
            c.bbs.user(kCaller).set("real_name", name);
            c.bbs.put_file("PRE_VAL.LST", "555-123-900" + std::to_string(n) + " " + name +
                                              " KEY=B\r\n");
            c.bbs.config.set("trashcan_file", "T:\\TRASH.FON");
            c.environment.push_back({"QUORIX_DRIVE_T", shared.path()});
            c.script = "expect \"? (Y/N) \" send \"N\"\n"
                       "expect \": \" send \"" + digits + "\\r\"\n"
                       "expect \"? (Y/N) \" send \"Y\"\n";
            c.start();
            running.push_back(&c);
        }
        const std::vector<int> codes = DoorCall::finish_all(running);
        for (int n = 0; n < kNodes; ++n)
            EXPECT_EQ(codes[n], 0) << "round " << round << ", node " << n << "\n"
                                   << calls[n]->door_output();
    }
    const std::vector<std::string> lines =
        testing_support::crlf_lines(read_file(shared / "TRASH.FON"));
    ASSERT_GE(lines.size(), 9u);
    std::map<std::string, int> validations;
    std::size_t entries = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty() || lines[i][0] == ';') {
            EXPECT_LT(i, 9u) << "a comment among the entries: " << lines[i];
            continue;
        }
        ++entries;
        // A ";DATA" line and, right after it, its caller's ";VOICE" line.
        ASSERT_EQ(lines[i].substr(12, 7), " ;DATA ") << lines[i];
        ASSERT_LT(i + 1, lines.size());
        const std::string caller = lines[i].substr(21, 31);
        EXPECT_EQ(lines[i + 1].substr(0, 21), "555-123-4567 ;VOICE  ") << lines[i + 1];
        EXPECT_EQ(lines[i + 1].substr(21, 31), caller) << "the pair is one caller's";
        for (const std::string& line : {lines[i], lines[i + 1]})
            EXPECT_TRUE(whole_entry(line)) << line;
        ++validations[caller];
        ++i;
    }
    EXPECT_EQ(entries, std::size_t{kNodes * kRounds});
    for (int n = 0; n < kNodes; ++n) {
        std::string caller = "NODE " + std::to_string(n) + " CALLER";
        caller.resize(31, ' ');
        EXPECT_EQ(validations[caller], kRounds) << caller;
    }
}

// qrixcfg's save under a file-size limit: the 390-byte record goes in with one write, and a
// write that put in fewer bytes has the record as it was written back, so QRIX100.DAT stays
// byte for byte as before and standard error says nothing was saved; with room for the
// record, the change is saved.
TEST(EditorSave, ASaveCutByAFileSizeLimitLeavesTheRecordAsItWas) {
    constexpr std::size_t kRecord = 390;
    constexpr std::size_t kValidationKey = 151;  // the record's byte option [A] sets
    for (const rlim_t limit : {rlim_t{100}, rlim_t{200}, rlim_t{kRecord - 1}, rlim_t{kRecord}}) {
        SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
        testing_support::TempDir dir;
        testing_support::write_tree(testing_support::sample_bbs(dir / "c"));
        const std::string config = dir / "c/DOOR/QRIX100.DAT";
        const std::string before = read_file(config);
        ASSERT_EQ(before.size(), kRecord);
        winsize size{25, 80, 0, 0};
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            if (chdir((dir / "c/DOOR").c_str()) != 0) _exit(120);
            setenv("QUORIX_DRIVE_C", (dir / "c").c_str(), 1);
            setenv("TERM", "xterm", 1);
            unsetenv("QUORIX_CONSOLE");
            const rlimit fsize{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(121);
            testing_support::exec_program({QRIXCFG_PROGRAM});
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        // Each key once the screen asks for it: [A] and the new key Z, then ESC saves.
        std::string shown;
        // Waits for the text to appear after what was shown before the last key.
        std::size_t seen = 0;
        const auto await = [&](const std::string& text) {
            for (int waited = 0; waited < 10'000; waited += 10) {
                e2e::drain_terminal(master, &shown);
                if (const std::size_t at = shown.find(text, seen); at != std::string::npos) {
                    seen = at + text.size();
                    return true;
                }
                usleep(10'000);
            }
            return false;
        };
        ASSERT_TRUE(await("Make Changes")) << shown;
        ASSERT_EQ(write(master, "A", 1), 1);
        ASSERT_TRUE(await("What Validation KEY should Quorix Use?")) << shown;
        ASSERT_EQ(write(master, "Z", 1), 1);
        ASSERT_TRUE(await("Z")) << "the option's new value drawn\n" << shown;
        ASSERT_EQ(write(master, "\x1B", 1), 1);
        const int code = e2e::wait_door(pid, 10'000);
        e2e::drain_terminal(master, &shown);
        close(master);
        const std::string after = read_file(config);
        if (limit >= kRecord) {
            EXPECT_EQ(code, 0) << shown;
            EXPECT_THAT(shown, HasSubstr("qrixcfg: saved "));
            ASSERT_EQ(after.size(), kRecord);
            EXPECT_EQ(after[kValidationKey], 'Z');
            EXPECT_EQ(after.substr(kValidationKey + 1), before.substr(kValidationKey + 1));
        } else {
            EXPECT_EQ(code, 101) << "-1: killed\n" << shown;
            EXPECT_TRUE(after == before) << "QRIX100.DAT is as it was";
            EXPECT_THAT(testing_support::unwrapped(shown),
                        HasSubstr("qrixcfg: nothing saved: the new record could not be written "
                                  "(QRIX100.DAT: I/O error 101 (disk write error)); " +
                                  config + " holds the record as it was"));
        }
    }
}

}  // namespace
