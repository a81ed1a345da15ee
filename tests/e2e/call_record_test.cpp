// The call record with the real door and the modem simulator, in real time: whole calls
// recorded (QUORIX_RECORD), shown as a sysop reads them (modemsim --show) and played again
// (modemsim --replay) against the door on a fresh copy of the same BBS, which then ends with
// the same exit code and the same activity log, times aside; the records of the modems and
// ports of the field kept in tests/e2e/records and played again; no record holding a
// password of the sample's; and a record directory that cannot be written or that the BBS
// reads, which leaves the call as it is without the setting and one line in Quorix.Err.
//
// The records in tests/e2e/records were made with this door by the disabled test below:
//     e2e_call_record --gtest_also_run_disabled_tests --gtest_filter='*MakeTheModemRecords'
// writes them into the source tree again.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "records/text_utils.h"
#include "tests/e2e/caller_scripts.h"
#include "tests/e2e/door_call.h"
#include "tests/e2e/process.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/description.h"

namespace {

using e2e::DoorCall;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::read_file;

const std::string kRecords = std::string(QUORIX_SOURCE_DIR) + "/tests/e2e/records";

// The activity log with its times and dates, and the simulator's port, taken out.
std::string times_aside(const std::string& log) {
    std::string s = std::regex_replace(log, std::regex(R"(\b\d{2}:\d{2}(:\d{2})?\b)"), "HH:MM");
    s = std::regex_replace(s, std::regex(R"([A-Z][a-z]+ \d{2}, \d{4})"), "DATE");
    return std::regex_replace(s, std::regex(R"(127\.0\.0\.1:\d+)"), "127.0.0.1:PORT");
}

// The sample BBS's passwords, as its description gives them.
std::vector<std::string> sample_passwords() {
    std::vector<std::string> out;
    const std::string text(mkbbs::sample_text());
    const std::regex line(R"(\npassword = (\S+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

void expect_no_password(const std::string& path) {
    const std::vector<std::string> passwords = sample_passwords();
    ASSERT_GE(passwords.size(), 4U);
    const std::string text = records::upper_text(read_file(path));
    for (const std::string& p : passwords)
        EXPECT_THAT(text, Not(HasSubstr(records::upper_text(p)))) << path << " holds " << p;
}

// The one record a call made in its directory "rec", with its name and mode checked.
std::string record_of(const DoorCall& call) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(call.path("rec"), ec))
        files.push_back(e.path().string());
    EXPECT_EQ(files.size(), 1U) << "one file a call";
    if (files.size() != 1) return {};
    const std::string name = std::filesystem::path(files[0]).filename();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(quorix-\d{8}-\d{6}-\d+\.rec)"))) << name;
    struct stat st {};
    EXPECT_EQ(stat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U) << name;
    return files[0];
}

void record_in_rec(DoorCall& call) {
    testing_support::make_dirs(call.path("rec"));
    call.environment.emplace_back("QUORIX_RECORD", call.path("rec"));
}

// The door plays the call again against the record: on a BBS set up as for the record, the
// simulator answering from the record, the right password given in a file.
void replays(DoorCall& call, const std::string& record) {
    testing_support::write_file(call.path("password"), "SECRET\n");
    call.script.clear();
    call.modemsim_options = {"--replay", record, "--password-file", call.path("password")};
}

struct Call {
    const char* name;
    std::function<void(DoorCall&)> bbs;  // the BBS and the parameters, for both runs
    std::string script;                  // the recorded call's modem and caller
    std::vector<std::string> options;    // the recorded call's simulator options
    int exit_code;
    std::vector<std::string> shown;      // lines the transcript holds
};

void log_level_2(DoorCall& c) { c.bbs.config.set("log_level", "2"); }

// The page pause and the password, after the callback.
const std::string kAnswers = "expect \"Press any Key to Continue\" send \" \"\n";

// Runs the calls, each recorded in its directory "rec", side by side; their exit codes.
std::vector<int> recorded_calls(const std::vector<Call>& calls,
                                std::vector<std::unique_ptr<DoorCall>>* recorded) {
    std::vector<DoorCall*> running;
    for (const Call& c : calls) {
        recorded->push_back(std::make_unique<DoorCall>());
        DoorCall& call = *recorded->back();
        c.bbs(call);
        call.script = c.script;
        call.modemsim_options = c.options;
        record_in_rec(call);
        call.start();
        running.push_back(&call);
    }
    return DoorCall::finish_all(running, 150'000);
}

// Records each call, shows its record, plays it again; the records made, for the search.
std::vector<std::string> record_show_and_replay(const std::vector<Call>& calls) {
    std::vector<std::unique_ptr<DoorCall>> recorded, replayed;
    const std::vector<int> codes = recorded_calls(calls, &recorded);
    std::vector<std::string> made;
    std::vector<DoorCall*> running;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].name);
        EXPECT_EQ(codes[i], calls[i].exit_code) << recorded[i]->door_output();
        const std::string record = record_of(*recorded[i]);
        made.push_back(record);
        // As a sysop reads it: within 80 columns, the door's steps among the bytes.
        const e2e::ProgramRun show = e2e::run({MODEMSIM_PROGRAM, "--show", record});
        EXPECT_EQ(show.code, 0) << show.err;
        std::size_t longest = 0;
        for (std::size_t at = 0; at < show.out.size();) {
            const std::size_t end = std::min(show.out.find('\n', at), show.out.size());
            longest = std::max(longest, end - at);
            at = end + 1;
        }
        EXPECT_LE(longest, 80U);
        for (const std::string& line : calls[i].shown) EXPECT_THAT(show.out, HasSubstr(line));
        EXPECT_THAT(show.out, HasSubstr("= exit " + std::to_string(calls[i].exit_code) + "\n"));

        replayed.push_back(std::make_unique<DoorCall>());
        DoorCall& again = *replayed.back();
        calls[i].bbs(again);
        replays(again, record);
        record_in_rec(again);
        again.start();
        running.push_back(&again);
    }
    const std::vector<int> again_codes = DoorCall::finish_all(running, 150'000);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(std::string(calls[i].name) + ", played again");
        EXPECT_EQ(again_codes[i], codes[i]) << replayed[i]->door_output();
        EXPECT_EQ(times_aside(replayed[i]->activity_log()), times_aside(recorded[i]->activity_log()));
        EXPECT_THAT(replayed[i]->modem_log(), Not(HasSubstr("did not play to its end")))
            << replayed[i]->modem_log();
        made.push_back(record_of(*replayed[i]));
    }
    return made;
}

TEST(CallRecord, CallsRecordedShowAndPlayAgainToTheSameEnd) {
    const std::vector<Call> calls = {
        {"a validated call, a wrong password first", log_level_2,
         e2e::kApprovesTheCallback + e2e::kIsCalledBack +
             "expect \"Enter Your Password : \" send \"wonder\\r\"\n" + e2e::kGivesThePassword,
         {},
         0,
         {"= password wrong", "= password right", "= result \"CONNECT 2400\": connected",
          "> Enter Your Password : \n", "< \\*\n", "= page-pause\n"}},
        {"a refused password", log_level_2,
         e2e::kApprovesTheCallback + e2e::kIsCalledBack +
             "expect \"Enter Your Password : \" send \"LAMB\\r\"\n"
             "expect \"Enter Your Password : \" send \"dennis\\r\"\n"
             "expect \"Enter Your Password : \" send \"Secret1\\r\"\n",
         {},
         8,
         {"= password wrong"}},
        {"a dial answered BUSY, then CONNECT",
         [](DoorCall& c) {
             log_level_2(c);
             c.bbs.config.set("dial_attempts", "3");
         },
         e2e::kApprovesTheCallback + "dial-delay 300\ndial \"123-4567\" BUSY\n" + e2e::kIsCalledBack +
             e2e::kGivesThePassword,
         {},
         0,
         {"= result \"BUSY\": no connection", "= dial attempt 2 of 3: \"ATDT123-4567\""}},
        {"a carrier lost at the password prompt", log_level_2,
         e2e::kApprovesTheCallback + e2e::kIsCalledBack + "expect \"Enter Your Password : \" hangup\n",
         {},
         12,
         {"- dcd off", "- dtr off"}},
    };
    for (const std::string& record : record_show_and_replay(calls)) expect_no_password(record);
}

// The modems and ports of the field, as the callback's tests have them.
const std::vector<Call>& modem_calls() {
    static const std::vector<Call> calls = {
        {"quick-result", log_level_2,
         e2e::kApprovesTheCallback + "dial-delay 50\n" + e2e::kIsCalledBack + e2e::kGivesThePassword,
         {},
         0,
         {}},
        {"no-hang-up",
         [](DoorCall& c) {
             log_level_2(c);
             c.bbs.config.set("dial_attempts", "1");
         },
         "profile \"&D0\"\n" + e2e::kApprovesTheCallback +
             "wait 3000\nsend \"CONNECT 2400\\r\\n\"\nwait 4000\nsend \" \"\n",
         {},
         16,
         {}},
        {"three-hundred-bps",
         [](DoorCall& c) {
             log_level_2(c);
             c.params[0] = "300";
             for (const char* screen : {"QRIXOPEN.MSG", "OKAY2VAL.MSG", "AFTERVAL.MSG"})
                 c.bbs.put_file(screen, "Hi\r\n");
         },
         e2e::kApprovesTheCallback + "dial-delay 500\ndial \"123-4567\" \"CONNECT 300\"\n" +
             e2e::kGivesThePassword,
         {},
         0,
         {}},
        {"ringing-and-connect", log_level_2,
         e2e::kApprovesTheCallback + "dial-delay 3000\nresult-gap 0\n" +
             "dial \"123-4567\" RINGING \"CONNECT 2400\"\n" + kAnswers + e2e::kGivesThePassword,
         {},
         0,
         {}},
        {"plain-tcp", log_level_2, e2e::kApprovesTheCallback, {"--plain"}, 12, {}},
    };
    return calls;
}

// The exit code the record's door ended with.
int recorded_exit(const std::string& record) {
    std::smatch m;
    const std::string text = read_file(record);
    if (!std::regex_search(text, m, std::regex(R"( door exit (\d+)\n)"))) return -1;
    return std::stoi(m[1]);
}

TEST(CallRecord, TheModemsOfTheFieldPlayAgainFromTheirRecords) {
    std::vector<std::unique_ptr<DoorCall>> replayed;
    std::vector<DoorCall*> running;
    for (const Call& c : modem_calls()) {
        const std::string record = kRecords + "/" + c.name + ".rec";
        ASSERT_TRUE(testing_support::host_exists(record)) << record;
        EXPECT_EQ(recorded_exit(record), c.exit_code) << c.name;
        replayed.push_back(std::make_unique<DoorCall>());
        DoorCall& call = *replayed.back();
        c.bbs(call);
        replays(call, record);
        call.start();
        running.push_back(&call);
    }
    const std::vector<int> codes = DoorCall::finish_all(running, 150'000);
    for (std::size_t i = 0; i < modem_calls().size(); ++i) {
        const Call& c = modem_calls()[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codes[i], c.exit_code) << replayed[i]->door_output();
        EXPECT_EQ(times_aside(replayed[i]->activity_log()),
                  times_aside(read_file(kRecords + "/" + c.name + ".log")));
        EXPECT_THAT(replayed[i]->modem_log(), Not(HasSubstr("did not play to its end")))
            << replayed[i]->modem_log();
    }
}

TEST(CallRecord, NoRecordKeptHoldsAPassword) {
    std::size_t searched = 0;
    for (const auto& e : std::filesystem::directory_iterator(kRecords)) {
        if (e.path().extension() != ".rec") continue;
        expect_no_password(e.path());
        ++searched;
    }
    EXPECT_EQ(searched, modem_calls().size());
}

TEST(CallRecord, DISABLED_MakeTheModemRecords) {
    std::vector<std::unique_ptr<DoorCall>> calls;
    const std::vector<int> codes = recorded_calls(modem_calls(), &calls);
    testing_support::make_dirs(kRecords);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& c = modem_calls()[i];
        ASSERT_EQ(codes[i], c.exit_code) << c.name << calls[i]->door_output();
        const std::string record = record_of(*calls[i]);
        expect_no_password(record);
        testing_support::write_file(kRecords + "/" + c.name + ".rec", read_file(record));
        testing_support::write_file(kRecords + "/" + c.name + ".log", calls[i]->activity_log());
    }
}

// A record directory that cannot be written (the running user may not make files in it),
// and one the BBS reads (the e-mail board's): the call ends as the same call ends without
// the setting, with one line in Quorix.Err; no record is left there.
TEST(CallRecord, ADirectoryThatCannotBeWrittenOrTheBbsReadsLeavesTheCallAsItIs) {
    const passwd* user = testing_support::ordinary_user();
    enum class Where { none, not_writable, email_board };
    const std::vector<Where> wheres = {Where::none, Where::not_writable, Where::email_board};
    std::vector<std::unique_ptr<DoorCall>> calls;
    std::vector<DoorCall*> running;
    for (const Where where : wheres) {
        calls.push_back(std::make_unique<DoorCall>());
        DoorCall& call = *calls.back();
        call.script = e2e::kMakesTheTypicalCall;
        call.as_user = user;
        call.after_build = [where, user](DoorCall& d) {
            if (user != nullptr) testing_support::open_to_everyone(d.path("."));
            testing_support::make_dirs(d.path("rec"));
            // Root's, not the running user's (or, run by another, one it may not write).
            if (where == Where::not_writable) chmod(d.path("rec").c_str(), user ? 0755 : 0555);
        };
        if (where == Where::not_writable)
            call.environment.emplace_back("QUORIX_RECORD", call.path("rec"));
        if (where == Where::email_board)
            call.environment.emplace_back("QUORIX_RECORD", call.host("C:\\BBS\\MSGS\\EMAIL"));
        call.start();
        running.push_back(&call);
    }
    const std::vector<int> codes = DoorCall::finish_all(running, 120'000);
    const DoorCall& without = *calls[0];
    ASSERT_EQ(codes[0], 0) << without.door_output();
    ASSERT_EQ(without.error_log(), "");
    for (std::size_t i = 1; i < calls.size(); ++i) {
        const DoorCall& call = *calls[i];
        SCOPED_TRACE(wheres[i] == Where::not_writable ? "a directory that cannot be written"
                                                      : "the e-mail board's directory");
        EXPECT_EQ(codes[i], codes[0]) << call.door_output();
        EXPECT_EQ(times_aside(call.activity_log()), times_aside(without.activity_log()));
        const std::string err = call.error_log();
        std::size_t lines = 0;
        for (std::size_t at = err.find("QUORIX_RECORD"); at != std::string::npos;
             at = err.find("QUORIX_RECORD", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1U) << err;
        EXPECT_THAT(err, HasSubstr(wheres[i] == Where::not_writable
                                       ? "cannot make quorix-"
                                       : "is the e-mail board's directory C:\\BBS\\MSGS\\EMAIL\\"));
        EXPECT_THAT(err, Not(HasSubstr("Halted")));
        const std::string dir = wheres[i] == Where::not_writable ? call.path("rec")
                                                                 : call.host("C:\\BBS\\MSGS\\EMAIL");
        for (const auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_NE(e.path().extension(), ".rec") << e.path();
    }
}

}  // namespace
