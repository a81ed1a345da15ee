// Validation at the end of a run: the door's real start-up, then the caller handed to
// validation as screening (pre-validated) or the password challenge (called back) hands
// them over. What the host finds afterwards: the caller's record in USER.LST, the notices in
// SHORTMSG.DAT, the letter in the e-mail board, the trashcan list, and the logs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>

#include "door/host_files.h"
#include "session/run.h"
#include "tests/scenario/door_run.h"
#include "tests/scenario/straight_to.h"
#include "tests/support/callers.h"
#include "tests/support/temp_dir.h"
#include "validation/user_validation.h"

namespace {

using scenario::concat;
using scenario::crlf_lines;
using scenario::DoorRun;
using scenario::kHyphens;
using scenario::log_body;
using scenario::start_lines;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::host_exists;
using testing_support::read_file;

constexpr std::size_t kUserSize = 585;
constexpr std::size_t kNoticeSize = 163;
const char* const kUserList = "C:\\BBS\\DATA\\USER.LST";
const char* const kNotices = "C:\\BBS\\DATA\\SHORTMSG.DAT";
const char* const kTrashcan = "C:\\DOOR\\QRIXTRSH.FON";
const char* const kWorkFile = "C:\\DOOR\\$QRIX$.TPL";
const char* const kEmail = "C:\\BBS\\MSGS\\EMAIL";

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string lp(const std::string& text) { return static_cast<char>(text.size()) + text; }
std::string padded(const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), ' ');
}

// The bytes at `offset` of record `n` replaced.
void patch(std::string& file, int n, std::size_t offset, const std::string& bytes) {
    file.replace(n * kUserSize + offset, bytes.size(), bytes);
}

std::string notice(const std::string& text, int user) {
    std::string r = lp(text) + std::string(160 - text.size(), '\0') + le16(user);
    EXPECT_EQ(r.size(), kNoticeSize);
    return r;
}

// Whether `actual` is `expected`, where every "hh:mm:ss" of `expected` stands for a time of
// day (the run's clock moves on with every character sent).
::testing::AssertionResult same_with_times(const std::string& expected, const std::string& actual) {
    bool same = expected.size() == actual.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i) {
        if (expected.compare(i, 8, "hh:mm:ss") == 0) {
            for (std::size_t k = 0; k < 8; ++k) {
                const char c = actual[i + k];
                same = same && (k == 2 || k == 5 ? c == ':' : c >= '0' && c <= '9');
            }
            i += 7;
        } else {
            same = expected[i] == actual[i];
        }
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected\n"
                                         << ::testing::PrintToString(expected) << "\nactual\n"
                                         << ::testing::PrintToString(actual);
}

std::string trashcan_header() {
    const std::string bars(67, '\xC4');
    const std::string rule = ";" + std::string(75, '-') + "    ";
    return ";    \xDA" + bars + "\xBF\r\n" +
           ";    \xB3 KIV Compatible Trashcan.Fon Listing - Created by Quorix v1.0 Beta \xB3\r\n" +
           ";    \xB3" + bars + "\xB3\r\n" +
           ";    \xB3           Callback verification for KIV bulletin boards           \xB3\r\n" +
           ";    \xC0" + bars + "\xD9\r\n;\r\n" + rule + "\r\n" +
           ";Phone Number        Users Real Name                User#    Date    Time\r\n" + rule +
           "\r\n";
}

// The activity log of a run that validates the caller: the start, the validation's lines,
// the return to the BBS.
std::vector<std::string> run_lines(const std::string& caller,
                                   const std::vector<std::string>& validation) {
    return concat(concat(start_lines(), concat({"Validation attempt on : " + caller}, validation)),
                  {"Returning user to KIV MAINMENU", kHyphens, " "});
}

// The error log's lines after its header box, the empty line and the "Halted" line; none
// for an error log that was never started (scenario::error_lines takes one as a fault).
std::vector<std::string> error_lines(const std::string& log) {
    const auto lines = crlf_lines(log);
    if (lines.size() < 8) return {};
    return {lines.begin() + 8, lines.end()};
}

// Reserved bytes of a user record that the door must give back as it found them.
void fill_reserved_bytes(mkbbs::FieldValues& user) {
    for (int offset :
         {200, 201, 256, 300, 445, 466, 471, 486, 487, 492, 496, 503, 505, 507, 508, 516, 550, 584})
        user.set("u8@" + std::to_string(offset), std::to_string(0xA0 + offset % 32));
}

// From here on no file of the run may grow past `bytes`: a write beyond it fails as on a
// full disk.
void limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(120);
}

TEST(Validation, ACalledBackCallerIsRaisedToldAndWrittenTo) {
    DoorRun run;
    fill_reserved_bytes(run.bbs.user(123));
    run.bbs.put_file("VALDUSER.TPL", mkbbs::decode_carets("Dear ^UR,\r\n"
                                                          "\r\n"
                                                          "your password on ^SB is ^TP.\r\n" +
                                                          std::string(85, '=') + "\r\n^SS\r\n"));
    const std::string earlier_list =
        trashcan_header() +
        "555-000-1111 ;DATA   ALICE BROWN                    2      03/01/92 "
        "09:00:00\r\n";
    run.bbs.put_file("QRIXTRSH.FON", earlier_list);
    run.build();
    const std::string users_before = read_file(run.host(kUserList));
    const std::string notices_before = read_file(run.host(kNotices));

    run.after_start_up = [] {
        // As the dialer and the password challenge leave the run: the caller changed the
        // number to call, it was translated to a local one, the sysop gave ten minutes more
        // with F2 and F3, and the caller typed the right password.
        session::run.entered_number = "555-123-9999";
        session::run.dial_number = "123-9999";
        session::run.user.set_minutes_used(25);
        session::run.entered_password = "SECRET";
        session::run.password_ok = true;
        validation::validate_user();
    };
    const auto r = run.run();
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;

    // The caller's record: the key's access, the number called back, the sysop's comment,
    // the time the run holds, and nothing else.
    std::string users = users_before;
    patch(users, 123, 167, lp("Quorix| 555-123-9999 03/07/92"));
    patch(users, 123, 243, lp("555-123-9999"));
    patch(users, 123, 482, le16(25));
    patch(users, 123, 484, le16(90));
    patch(users, 123, 488, le16(60) + le16(30));
    patch(users, 123, 497, "\x32\x32");           // security levels 50 and 50
    patch(users, 123, 509, {'\x06', 0, 0, 0});    // flags A and B
    patch(users, 123, 513, {'\x05', 0, '\x02'});  // options 0 and 2 from the key, 17 kept
    EXPECT_TRUE(read_file(run.host(kUserList)) == users) << "USER.LST differs";

    EXPECT_EQ(read_file(run.host(kNotices)),
              notices_before +
                  notice("Your phone number 555-123-9999 was validated by Quorix v1.0a1", 123) +
                  notice("Welcome to \"The Friendly Fox BBS\"", 123));

    EXPECT_TRUE(same_with_times(
        earlier_list +
            "555-123-9999 ;DATA   JOHN SMITH                     123    03/07/92 hh:mm:ss\r\n"
            "555-123-4567 ;VOICE  JOHN SMITH                     123    03/07/92 hh:mm:ss\r\n",
        read_file(run.host(kTrashcan))));

    // The letter: a FidoNet header from the sysop to the caller, then the template's lines
    // expanded, the password where it asks for it, a long line cut to 80 characters.
    const std::string header = padded("Fred Fox", 36) + padded("JOHN SMITH", 36) +
                               padded("Quorix v1.0a1 Validation attempt on 123-9999\n", 72) +
                               padded("03/07/92 hh:mm:ss", 20) + le16(0) + le16(17) + le16(17) +
                               le16(0) + le16(508) + le16(508) + le16(1) + le16(1) + le16(0) +
                               le16(0) + le16(1) + le16(11) + le16(1);
    EXPECT_TRUE(same_with_times(header +
                                    "Dear John Smith,\n\r\n"
                                    "\n\r\n"
                                    "your password on The Friendly Fox BBS is SECRET.\n\r\n" +
                                    std::string(80, '=') + "\r\nFred Fox\n\r\n\r\n\r\n",
                                read_file(run.host(std::string(kEmail) + "\\1.MSG"))));
    EXPECT_FALSE(host_exists(run.host(kWorkFile)));

    EXPECT_EQ(log_body(r.activity_log),
              run_lines("JOHN SMITH #123", {"JOHN SMITH #123 Validated using Validation Key of [~]",
                                            "EMAIL message successfully sent to user..."}));
    EXPECT_THAT(r.activity_log, Not(HasSubstr("SECRET")));
    EXPECT_EQ(r.error_log, "");
    // The validated screen shows the record as it is now.
    EXPECT_THAT(r.transcript, HasSubstr("Congratulations, John Smith! Your number 123-9999 is "
                                        "verified.\r\n   Your security level is now 50."));
}

TEST(Validation, APreValidatedCallerGetsTheScreenAndNoticesButNoLetter) {
    DoorRun run;
    run.args[2] = "124";
    fill_reserved_bytes(run.bbs.user(124));
    run.build();
    const std::string users_before = read_file(run.host(kUserList));
    const std::string notices_before = read_file(run.host(kNotices));

    run.after_start_up = [] {
        // As screening leaves the run after using MARY JONES's line of the pre-validation
        // list, which names key B.
        session::run.entered_number = "555-222-3333";
        session::run.dial_number = "555-222-3333";
        session::run.pre_validated = true;
        if (!door::find_validation_key('B', session::run.validation_key, false)) _exit(121);
        validation::validate_user();
    };
    const auto r = run.run();
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;

    std::string users = users_before;
    patch(users, 124, 167, lp("PreVAL| 555-222-3333 03/07/92"));
    patch(users, 124, 243, lp("555-222-3333"));
    patch(users, 124, 484, le16(120));
    patch(users, 124, 488, le16(90) + le16(60));
    patch(users, 124, 497, "\x50\x50");         // security levels 80 and 80
    patch(users, 124, 509, {'\x0E', 0, 0, 0});  // flags A, B and C
    patch(users, 124, 513, {'\x25', 0, 0});     // options 0, 2 and 5
    EXPECT_TRUE(read_file(run.host(kUserList)) == users) << "USER.LST differs";

    EXPECT_EQ(read_file(run.host(kNotices)),
              notices_before +
                  notice("Your phone number 555-222-3333 was pre-validated by Quorix v1.0a1", 124) +
                  notice("Welcome to \"The Friendly Fox BBS\"", 124));

    // A new list: the header, then the one number, which is the record's voice number too.
    EXPECT_TRUE(same_with_times(
        trashcan_header() +
            "555-222-3333 ;DATA   MARY JONES                     124    03/07/92 hh:mm:ss\r\n",
        read_file(run.host(kTrashcan))));

    EXPECT_TRUE(std::filesystem::is_empty(run.host(kEmail))) << "no letter";
    EXPECT_FALSE(host_exists(run.host(kWorkFile)));
    EXPECT_EQ(log_body(r.activity_log),
              run_lines("MARY JONES #124",
                        {"MARY JONES #124 Pre-Validated using Validation Key of [B]"}));
    EXPECT_EQ(r.error_log, "");
    EXPECT_THAT(r.transcript,
                HasSubstr("Welcome, Mary Jones! Fred Fox has pre-validated your number "
                          "555-222-3333.\r\n   Your security level is now 80."));
}

TEST(Validation, TheKeyReplacesWhatItGivesAndLeavesTheRest) {
    struct Case {
        const char* what;
        bool add_comment;
        const char* entered;
        std::string comment;  // the field's bytes afterwards
        std::string data_phone;
    } cases[] = {
        // A long number cuts the comment at 30 characters and the data phone at 12.
        {"comment", true, "1-800-555-123-4567", lp("Quorix| 1-800-555-123-4567 03/"),
         lp("1-800-555-12")},
        {"no comment", false, "555-123-4567", lp("OLD COMMENT"), lp("555-123-4567")},
    };
    for (const Case& c : cases) {
        DoorRun run;
        auto& user = run.bbs.user(123);
        user.set("sysop_comment", "OLD COMMENT");
        user.set("flags", "XYZ");
        user.set("option_bits", "1 14 15 20 23");
        auto& key = run.bbs.key('~');
        key.set("flags", "");
        key.set("option_bits", "0 2 16");
        run.bbs.config.set("add_sysop_comment", c.add_comment ? "1" : "0");
        run.build();
        const std::string before = read_file(run.host(kUserList));
        scenario::straight_to_validation(run, c.entered);
        const auto r = run.run();
        ASSERT_EQ(r.exit_code, 0) << c.what << r.stderr_text;
        const std::string after = read_file(run.host(kUserList));
        const std::size_t at = 123 * kUserSize;
        std::string comment_field = before.substr(at + 167, 31);
        comment_field.replace(0, c.comment.size(), c.comment);
        EXPECT_EQ(after.substr(at + 167, 31), comment_field) << c.what;
        EXPECT_EQ(after.substr(at + 243, c.data_phone.size()), c.data_phone) << c.what;
        EXPECT_EQ(after.substr(at + 509, 4), std::string(4, '\0')) << "an empty key clears flags";
        // Options 0 to 14 are the key's (0 and 2), 15 to 23 the user's (15, 20, 23) and the
        // key's (16).
        EXPECT_EQ(after.substr(at + 513, 3), (std::string{'\x05', '\x80', '\x91'})) << c.what;
    }
}

TEST(Validation, AFailingFileStepEndsTheRunAsItShould) {
    struct Case {
        const char* what;
        std::function<void(DoorRun&)> prepare;  // the tree before the run
        // Damage done right after start-up (USER.LST must be readable to get there).
        std::function<void(const DoorRun&)> damage;
        int exit_code;
        // After "Validation attempt on"; none where the activity log is what failed.
        std::optional<std::vector<std::string>> log_lines;
        std::vector<std::string> error_lines;
        bool record_written;
        int notices_added;
        bool counted;  // the trashcan list holds the number
    };
    const std::string validated = "JOHN SMITH #123 Validated using Validation Key of [~]";
    const std::string not_written =
        "Unable to Write Validation Changes to User.lst after valid callback";
    const std::string not_counted =
        "Validation of 555-123-4567 was not counted: the user record could not be written";
    const std::string ended_before =
        "Validation of 555-123-4567 was not counted: the door ended before raising it";
    const Case cases[] = {
        // USER.LST is opened at the caller's record before anything is spent.
        {"USER.LST cannot be opened",
         [](DoorRun&) {},
         [](const DoorRun& r) { std::filesystem::remove(r.host(kUserList)); },
         9,
         {{}},
         {"Error Accessing the USER.LST to update JOHN SMITH",
          "C:\\BBS\\DATA2\\USER.LST: DOS error 2 (file not found)"},
         false,
         0,
         false},
        // The trashcan list is written right before the record is raised: a list that
        // cannot be written stops the validation with nothing changed.
        {"the trashcan list cannot be written",
         [](DoorRun&) {},
         [](const DoorRun& r) { std::filesystem::create_directory(r.host(kTrashcan)); },
         5,
         {{ended_before}},
         {"C:\\DOOR\\QRIXTRSH.FON: DOS error 5 (file access denied)"},
         false,
         0,
         false},
        // The log's pending lines go out before anything is spent: a log that cannot take
        // them stops the validation, not counted, with the record as it was.
        {"the activity log cannot be written",
         [](DoorRun&) {},
         [](const DoorRun& r) {
             const std::string log = r.host("C:\\DOOR\\QUORIX10.LOG");
             std::filesystem::remove(log);
             std::filesystem::create_directory(log);
         },
         103,
         std::nullopt,
         {},  // a log's failure is named on standard error alone
         false,
         0,
         false},
        // A record that cannot be raised takes its count back: the record's old bytes go
        // back first, then the entry comes out of the list.
        {"the record cannot be written",
         [](DoorRun&) {},
         [](const DoorRun&) { limit_file_size(123 * kUserSize); },
         9,
         {{not_written, not_counted}},
         {"Error Accessing the USER.LST to update JOHN SMITH",
          "C:\\BBS\\DATA\\User.lst: I/O error 101 (disk write error)"},
         false,
         0,
         false},
        {"the record's write is cut one byte short of its end",
         [](DoorRun&) {},
         [](const DoorRun&) { limit_file_size(124 * kUserSize - 1); },
         9,
         {{not_written, not_counted}},
         {"Error Accessing the USER.LST to update JOHN SMITH",
          "C:\\BBS\\DATA\\User.lst: I/O error 101 (disk write error)"},
         false,
         0,
         false},
        // From here on the number is counted whatever ends the run.
        {"no SHORTMSG.DAT",
         [](DoorRun& r) { r.bbs.shortmsg_dat = mkbbs::Place::none; },
         [](const DoorRun&) {},
         19,
         {{validated}},
         {"Error Accessing the SHORTMSG.DAT file...",
          "C:\\BBS\\DATA2\\SHORTMSG.DAT: DOS error 2 (file not found)"},
         true,
         0,
         true},
        // Access denied, 5, is also the number of the key file's reason: the error log names
        // the template, not the key file.
        {"the letter's template cannot be read",
         [](DoorRun& r) { r.bbs.omit_file("VALDUSER.TPL"); },
         [](const DoorRun& r) {
             std::filesystem::create_directory(r.host("C:\\DOOR\\VALDUSER.TPL"));
         },
         5,
         {{validated}},
         {"C:\\DOOR\\VALDUSER.TPL: DOS error 5 (file access denied)"},
         true,
         2,
         true},
        // SHORTMSG.DAT is the largest file the run writes to: with the disk full right after
        // one more notice, the second cannot be written.
        {"the second notice cannot be written",
         [](DoorRun& r) {
             for (int i = 0; i < 444; ++i) r.bbs.notices.push_back(r.bbs.notices.front());
         },
         [](const DoorRun&) { limit_file_size(446 * kNoticeSize); },
         101,
         {{validated}},
         {"C:\\BBS\\DATA\\SHORTMSG.DAT: I/O error 101 (disk write error)"},
         true,
         1,
         true},
    };
    for (const Case& c : cases) {
        DoorRun run;
        c.prepare(run);
        run.build();
        const std::string users_before = read_file(run.host(kUserList));
        const std::string notices_before = read_file(run.host(kNotices));
        scenario::straight_to_validation(run, "555-123-4567", [&c, &run] { c.damage(run); });
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << r.stderr_text;
        if (c.log_lines) {
            EXPECT_EQ(log_body(r.activity_log), run_lines("JOHN SMITH #123", *c.log_lines))
                << c.what;
        }
        EXPECT_EQ(error_lines(r.error_log), c.error_lines) << c.what;
        if (host_exists(run.host(kUserList))) {
            const char level = read_file(run.host(kUserList))[123 * kUserSize + 497];
            EXPECT_EQ(level, c.record_written ? 50 : 10) << c.what;
            if (!c.record_written) {
                EXPECT_TRUE(read_file(run.host(kUserList)) == users_before) << c.what;
            }
        }
        if (!notices_before.empty()) {
            const std::string notices = read_file(run.host(kNotices));
            EXPECT_EQ(notices.size(), notices_before.size() + c.notices_added * kNoticeSize)
                << c.what;
            if (c.notices_added >= 1) {
                EXPECT_EQ(
                    notices.substr(notices_before.size(), kNoticeSize),
                    notice("Your phone number 555-123-4567 was validated by Quorix v1.0a1", 123));
            }
        } else {
            EXPECT_FALSE(host_exists(run.host(kNotices))) << "never created";
            EXPECT_FALSE(host_exists(run.host("C:\\BBS\\DATA2\\SHORTMSG.DAT")));
        }
        const bool list_is_file = std::filesystem::is_regular_file(run.host(kTrashcan));
        EXPECT_EQ(list_is_file &&
                      read_file(run.host(kTrashcan)).find("555-123-4567 ;DATA   JOHN SMITH") !=
                          std::string::npos,
                  c.counted)
            << c.what;
    }
}

// The pre-validated path takes the same order: its list line is marked right before the
// number is counted and the record raised; a trashcan list that cannot be written stops it
// with the record as it was and the line given back, PRE_VAL.LST byte for byte as before.
TEST(Validation, APreValidatedCallersLineIsGivenBackWhenTheNumberCannotBeCounted) {
    DoorRun run;
    run.args[2] = "124";  // MARY JONES, 555-222-3333, on the sample's list with key B
    run.build();
    std::filesystem::create_directory(run.host(kTrashcan));
    const std::string users_before = read_file(run.host(kUserList));
    const std::string notices_before = read_file(run.host(kNotices));
    const std::string list_before = read_file(run.host("C:\\DOOR\\PRE_VAL.LST"));
    testing_support::confirms_the_number(run.script);
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 5) << r.stderr_text;
    EXPECT_EQ(error_lines(r.error_log),
              std::vector<std::string>{"C:\\DOOR\\QRIXTRSH.FON: DOS error 5 (file access denied)"});
    EXPECT_EQ(read_file(run.host("C:\\DOOR\\PRE_VAL.LST")), list_before);
    EXPECT_FALSE(host_exists(run.host("C:\\DOOR\\$TMPVAL$.$$$")));
    EXPECT_TRUE(read_file(run.host(kUserList)) == users_before) << "not raised";
    EXPECT_EQ(read_file(run.host(kNotices)), notices_before);
    EXPECT_THAT(r.activity_log, Not(HasSubstr("Pre-Validated using")));
    EXPECT_THAT(r.activity_log, HasSubstr("Validation of 555-222-3333 was not counted: the door "
                                          "ended before raising it\r\n"));
}

// Past message 65535 the board's numbers no longer fit the scan's 16 bits; the letters of
// two runs (here refusals, whose letters are the same) go to new files one after the other,
// each replacing nothing, with "no link" in their reply words.
TEST(Validation, LettersPastMessage65535AreNewFilesAndReplaceNone) {
    DoorRun run;
    run.bbs.config.set("phone_vals", "0");  // every number is refused, with a letter
    run.build();
    const std::string email = run.host(kEmail);
    testing_support::write_file(email + "/65535.MSG", "the last numbered message");
    testing_support::write_file(email + "/65536.MSG", "an earlier letter");
    for (const char* name : {"65537.MSG", "65538.MSG"}) {
        run.script = {};
        testing_support::confirms_the_number(run.script);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 0) << name << r.stderr_text;
        EXPECT_THAT(r.activity_log, HasSubstr("has already been validated!\r\n"
                                              "EMAIL message successfully sent to user...\r\n"))
            << name;
        const std::string letter = read_file(email + "/" + name);
        ASSERT_GE(letter.size(), 190u) << name;
        EXPECT_EQ(letter.substr(184, 2), le16(0)) << name << ": reply to";
        EXPECT_EQ(letter.substr(188, 2), le16(0)) << name << ": next reply";
    }
    EXPECT_EQ(read_file(email + "/65535.MSG"), "the last numbered message");
    EXPECT_EQ(read_file(email + "/65536.MSG"), "an earlier letter");
}

// A caller who hangs up at the validated screen's page pause leaves the door with 12, but
// the number was counted before the access was raised: a second account with the same
// number is refused as validated as often as allowed (one validation a number).
TEST(Validation, ANumberIsCountedEvenWhenTheCallerHangsUpAfterTheRaise) {
    DoorRun run;
    std::string long_screen;
    for (int i = 1; i <= 40; ++i) long_screen += "   line " + std::to_string(i) + "\r\n";
    run.bbs.put_file("AFTERVAL.MSG", long_screen);
    run.bbs.omit_file("PRE_VAL.LST");
    run.bbs.user(124).set("voice_phone", "555-123-4567");
    testing_support::makes_the_typical_call(run.script)
        .expect("   line 1\r\n")
        .expect("Press any Key to Continue")
        .hang_up();
    const auto first = run.run();
    EXPECT_EQ(first.exit_code, 12) << first.stderr_text;
    EXPECT_THAT(first.activity_log, HasSubstr("JOHN SMITH Dropped Carrier on Quorix..."));
    EXPECT_EQ(read_file(run.host(kUserList))[123 * kUserSize + 497], 50) << "raised";
    EXPECT_THAT(read_file(run.host(kTrashcan)), HasSubstr("555-123-4567 ;DATA   JOHN SMITH"));

    // MARY JONES, user 124, gives the same number on the same BBS.
    const std::string users_before = read_file(run.host(kUserList));
    run.args[2] = "124";
    run.script = {};
    testing_support::confirms_the_number(run.script);
    const auto second = run.run();
    EXPECT_EQ(second.exit_code, 0) << second.stderr_text;
    EXPECT_THAT(second.transcript, HasSubstr("has been validated as often as"));
    EXPECT_THAT(second.activity_log, HasSubstr("123-4567 has already been validated!"));
    EXPECT_TRUE(read_file(run.host(kUserList)) == users_before) << "no second validation";
}

}  // namespace
