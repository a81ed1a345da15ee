// The call record of whole runs of the door, in virtual time: a validated call's record holds
// every byte the door sent as the caller got it, the door's steps in their order and the
// caller's password nowhere (the keys of both attempts withheld, and a screen that shows the
// password back withheld as sent); a record directory that cannot be written, one the BBS
// reads, and a record whose writes fail end the call as it ends without the setting, with
// one line in Quorix.Err.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/record/record_format.h"
#include "records/text_utils.h"
#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/dos/host_program.h"
#include "validation/rules_download.h"

namespace {

using scenario::DoorRun;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::occurrences;
using testing_support::read_file;

// The record files of a directory.
std::vector<std::string> records_in(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".rec") out.push_back(entry.path().string());
    return out;
}

// The typical caller, with a wrong password first and the right one typed in lower case.
void wrong_then_right(DoorRun& run) {
    testing_support::approves_the_callback(run.script).dial("123-4567", {"CONNECT 2400"});
    run.script.expect("Press any Key to Continue")
        .send(" ")
        .expect("Enter Your Password : ")
        .send("wrongpw\r")
        .expect("Enter Your Password : ")
        .send("secret\r");
}

TEST(CallRecord, AWholeCallHoldsWhatWentByteForByteAndNoPassword) {
    DoorRun run;
    const std::string rec = run.dir() / "rec";
    testing_support::make_dirs(rec);
    run.record_dir = rec;
    // The validated screen shows the password typed (Ctrl-T P) back to the caller.
    run.bbs.put_file("AFTERVAL.MSG", "\r\n   Your password \x14P is yours alone.\r\n   Bye!\r\n");
    wrong_then_right(run);
    const scenario::DoorResult r = run.run();
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_THAT(r.transcript, HasSubstr("Your password SECRET is yours alone."))
        << "the caller saw it";

    const std::vector<std::string> files = records_in(rec);
    ASSERT_EQ(files.size(), 1U);
    const std::string text = read_file(files[0]);
    for (const char* secret : {"secret", "wrongpw"})
        EXPECT_THAT(records::upper_text(text), Not(HasSubstr(records::upper_text(secret))))
            << "no password, in any case";
    pc::record::Record record;
    std::string error;
    ASSERT_TRUE(pc::record::parse_record(text, &record, &error)) << error;
    EXPECT_EQ(record.comments.back(), "end of the record");

    // The door's steps, in their order.
    std::vector<std::string> steps;
    for (const pc::record::Event& e : record.events)
        if (e.where == "door" && e.kind != "clear-rx") steps.push_back(e.kind + " " + e.args);
    EXPECT_THAT(steps, ElementsAre("screen C:\\DOOR\\QRIXOPEN.MSG", "screen C:\\DOOR\\OKAY2VAL.MSG",
                                   "dial attempt 1 of 5: \"ATDT123-4567\"",
                                   "result \"CONNECT 2400\": connected", "withhold on",
                                   "page-pause ", "password wrong", "password right",
                                   "withhold off", "screen C:\\DOOR\\AFTERVAL.MSG",
                                   "withhold-sent on", "withhold-sent off", "exit 0"));

    // What the door sent, byte for byte as the caller's line got it, with the line that
    // showed the password withheld, and nothing else.
    std::string sent;             // withheld bytes as NUL
    std::vector<std::size_t> at;  // where the withheld ones are
    for (const pc::record::Event& e : record.events) {
        if (e.kind != "tx") continue;
        for (std::size_t i = 0; i < e.bytes.size(); ++i) {
            if (e.hidden[i]) at.push_back(sent.size());
            sent += e.bytes[i];
        }
    }
    ASSERT_EQ(sent.size(), r.transcript.size());
    std::string shown;  // what the caller's line got in the withheld places
    for (const std::size_t i : at) {
        shown += r.transcript[i];
        sent[i] = r.transcript[i];
    }
    EXPECT_EQ(sent, r.transcript);
    EXPECT_EQ(shown, "   Your password SECRET is yours alone.\r\n");

    // What the caller typed from the password window on: withheld, a byte for each key.
    std::size_t withheld = 0;
    bool in_window = false;
    for (const pc::record::Event& e : record.events) {
        if (e.kind == "withhold") in_window = e.args == "on";
        if (e.kind != "rx") continue;
        for (const bool h : e.hidden) {
            EXPECT_EQ(h, in_window) << "line " << e.line;
            withheld += h ? 1 : 0;
        }
    }
    EXPECT_EQ(withheld, std::string(" wrongpw\rsecret\r").size()) << "the page pause's key too";
}

// The same call's ends with and without the record's trouble.
TEST(CallRecord, TroubleWithTheRecordEndsTheCallAsItEndsWithoutTheSetting) {
    DoorRun plain;
    testing_support::makes_the_typical_call(plain.script);
    const scenario::DoorResult without = plain.run();
    ASSERT_EQ(without.exit_code, 0) << without.stderr_text;
    ASSERT_EQ(without.error_log, "");

    struct Case {
        const char* what;
        std::function<std::string(DoorRun&)> record_dir;  // given the built tree
        const char* line;                                 // of Quorix.Err
        std::function<void()> at_power_up = nullptr;
        bool record_left = false;  // a record cut short is left
    };
    const std::vector<Case> cases = {
        {"a directory that is not there", [](DoorRun& r) { return r.dir() / "no-such-dir"; },
         "No such file or directory"},
        {"a file in the directory's place",
         [](DoorRun& r) {
             testing_support::write_file(r.dir() / "a-file", "");
             return r.dir() / "a-file";
         },
         "Not a directory"},
        {"the e-mail board's directory, which the BBS reads",
         [](DoorRun& r) { return r.host("C:\\BBS\\MSGS\\EMAIL"); },
         "is the e-mail board's directory C:\\BBS\\MSGS\\EMAIL\\, which the BBS reads: the "
         "record was removed and the call is not recorded"},
        {"a disk that fills",
         [](DoorRun& r) {
             testing_support::make_dirs(r.dir() / "rec");
             return r.dir() / "rec";
         },
         "could not be written (No space left on device): the rest of the call is not recorded",
         [] {
             // From power-up on, the record's descriptor writes to a full device.
             for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
                 std::error_code ec;
                 const std::string target = std::filesystem::read_symlink(entry.path(), ec);
                 if (target.find("/rec/quorix-") == std::string::npos) continue;
                 const int full = open("/dev/full", O_WRONLY);
                 dup2(full, std::stoi(entry.path().filename().string()));
                 close(full);
             }
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorRun run;
        testing_support::makes_the_typical_call(run.script);
        run.build();
        run.record_dir = c.record_dir(run);
        run.at_power_up = c.at_power_up;
        const scenario::DoorResult r = run.run();
        EXPECT_EQ(r.exit_code, without.exit_code) << r.stderr_text;
        EXPECT_EQ(r.activity_log, without.activity_log);
        EXPECT_EQ(r.transcript, without.transcript) << "the caller's call is the same";
        EXPECT_EQ(occurrences(r.error_log, "QUORIX_RECORD"), 1U) << r.error_log;
        EXPECT_THAT(r.error_log, HasSubstr(c.line));
        EXPECT_THAT(r.error_log, Not(HasSubstr("Halted"))) << "the door did not halt";
        EXPECT_THAT(r.stderr_text, HasSubstr(c.line)) << "standard error has it too";
        if (std::filesystem::is_directory(run.record_dir)) {
            EXPECT_EQ(records_in(run.record_dir).size(), c.record_left ? 1U : 0U);
        }
        for (const std::string& left : records_in(run.record_dir)) {
            EXPECT_THAT(read_file(left), Not(HasSubstr("end of the record")));
        }
    }
}

// The rules download lends the line to the transfer program: the record says when, and when
// it came back; the program's own bytes pass between it and the line, not through the UART,
// and are not in it. The call is the same as without the record.
TEST(CallRecord, ALineLentToTheTransferProgramIsMarkedAndTheCallGoesOn) {
    std::vector<scenario::DoorResult> results;
    std::string record;
    for (const bool recorded : {false, true}) {
        DoorRun run;
        run.after_start_up = [] { validation::offer_rules_download(); };
        run.bbs.omit_file("C:\\BBS\\DSZ.COM");
        run.build();
        host_program::write_program(run.host("C:\\BBS\\DSZ.COM"),
                                    "printf 'Hello from DSZ\\r\\n'\n");
        if (recorded) {
            run.record_dir = run.dir() / "rec";
            testing_support::make_dirs(run.record_dir);
        }
        run.script.expect("rules now? ").send("Y").expect("Choices:").send("z");
        results.push_back(run.run());
        if (recorded) {
            const std::vector<std::string> files = records_in(run.record_dir);
            ASSERT_EQ(files.size(), 1U);
            record = read_file(files[0]);
        }
    }
    EXPECT_EQ(results[1].exit_code, results[0].exit_code);
    EXPECT_EQ(results[1].activity_log, results[0].activity_log);
    EXPECT_EQ(results[1].transcript, results[0].transcript);
    EXPECT_THAT(results[1].transcript, HasSubstr("Hello from DSZ"));
    const std::size_t lent = record.find(" COM2 lent\n");
    const std::size_t back = record.find(" COM2 back\n");
    ASSERT_NE(lent, std::string::npos) << record;
    ASSERT_NE(back, std::string::npos) << record;
    EXPECT_LT(lent, back);
    EXPECT_THAT(record, Not(HasSubstr("Hello from DSZ")));
    EXPECT_THAT(record, HasSubstr("door exit 0\n"));
}

}  // namespace
