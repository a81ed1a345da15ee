// The screening of the confirmed number as a caller meets it: every outcome, with what the
// caller saw, the exit code, the logs and the sysop's lists afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "callback/phone_entry.h"
#include "callback/screening.h"
#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"
#include "tests/support/temp_dir.h"

namespace {

using scenario::concat;
using scenario::DoorRun;
using scenario::error_lines;
using scenario::kHyphens;
using scenario::log_body;
using scenario::start_lines;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::host_exists;
using testing_support::read_file;

// The caller confirms the record's number and answers the page pause and the approval
// question as given ("" leaves the question unanswered).
void caller_confirms(DoorRun& run, const char* continue_answer = "") {
    // The confirmation steps come from the shared caller script. This helper only adds the
    // approval answer, so a test can stop the script at the point where its screening outcome
    // should already have ended the call.
    testing_support::confirms_the_number(run.script);
    // An empty answer adds no step at all. Tests whose caller is refused or pre-validated pass
    // none, because the question is not expected to appear there.
    if (*continue_answer != '\0') run.script.expect("Continue ? (Y/N) ").send(continue_answer);
}

const std::string kPreValList =
    "* 555-444-5555 OLD CALLER KEY=A\r\n555-222-3333 MARY JONES KEY=B\r\n";

// The caller confirms the number first and is refused afterwards, so the log has to hold the
// attempt, the refusal and the return to the host in that order, and the busy file has to be gone.
TEST(Screening, ANumberOnTheBadListEndsWith7) {
    DoorRun run;
    // Two kinds of entry are on the list: the beginning of a number, which 555-123-4567 does not
    // match, and then the whole number, which it does. The refusal therefore also shows that the
    // search goes on past a line that does not match.
    run.bbs.put_file("QRIX_BAD.FON", "212-555-\r\n555-123-4567\r\n");
    caller_confirms(run);
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_THAT(r.transcript,
                HasSubstr("Please Wait, Verifying Your Phone Number \r\n"
                          "555-123-4567 is NOT a legal number... Quorix Aborting..."));
    EXPECT_EQ(log_body(r.activity_log),
              concat(start_lines(), {"Validation attempt on : JOHN SMITH #123",
                                     "User Entered an Illegal Phone# 555-123-4567",
                                     "Returning user to KIV MAINMENU", kHyphens, " "}));
    EXPECT_FALSE(r.busy_file_left);
}

// The script stays empty because there is no number to confirm. The run has to reach its refusal
// without any answer from the caller.
TEST(Screening, ARecordWithoutANumberIsRefusedBeforeTheLists) {
    DoorRun run;
    run.bbs.user(123).set("voice_phone", "");
    // With number changes off, the caller cannot fill the blank record during the call, so the
    // screening really meets an empty number.
    run.bbs.config.set("allow_fon_change", "0");
    // The line names the caller and a key but no phone number. If an empty number counted as found
    // on the line, this entry would be marked as used and the caller validated, which the
    // unchanged file below rules out.
    run.bbs.put_file("PRE_VAL.LST", "JOHN SMITH KEY=B\r\n");
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 7);
    // The leading blank belongs to the message: the number printed before it is empty.
    EXPECT_THAT(r.transcript, HasSubstr(" is NOT a legal number... Quorix Aborting..."));
    EXPECT_THAT(r.activity_log, HasSubstr("User Entered an Illegal Phone# \r\n"));
    EXPECT_EQ(read_file(run.host("C:\\DOOR\\PRE_VAL.LST")), "JOHN SMITH KEY=B\r\n")
        << "nobody confirmed a number: no line is used";
}

TEST(Screening, AMissingBadListIsLoggedAndRefusesNothing) {
    DoorRun run;
    run.bbs.omit_file("QRIX_BAD.FON");
    // The caller declines at the approval question, so exit code 17 proves that the screening went
    // on past the missing list and approved the number.
    caller_confirms(run, "N");
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 17);
    EXPECT_THAT(
        r.activity_log,
        HasSubstr("C:\\DOOR\\QRIX_BAD.FON not found...\r\n"
                  "WARNING - Without this file illegal phone numbers may be dialed...\r\n"));
}

TEST(Screening, APreValidatedCallerIsValidatedWithoutACallback) {
    DoorRun run;
    run.args[2] = "124";  // MARY JONES, 555-222-3333, on the sample's list with key B
    caller_confirms(run);
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.activity_log, HasSubstr("Pre-Validation Check on User Passed!\r\n"));
    EXPECT_THAT(r.transcript, Not(HasSubstr("Approved")));
    // The line events show what the door did to the modem line. A callback would have to hang up
    // first, so the absence of a DTR drop shows that the caller stayed on the line.
    EXPECT_EQ(r.line_events.find("DTR off"), std::string::npos) << "no callback";
    // Only the matching second line gains the mark. The first was already marked and must not gain
    // a second one.
    EXPECT_EQ(read_file(run.host("C:\\DOOR\\PRE_VAL.LST")),
              "* 555-444-5555 OLD CALLER KEY=A\r\n* 555-222-3333 MARY JONES KEY=B\r\n");
    EXPECT_FALSE(host_exists(run.host("C:\\DOOR\\$TMPVAL$.$$$")));
}

// A line counts only if it holds the number, the name and a key word with a usable key, each
// standing as a word of its own. For example, 555-123-45678 fails because a digit follows the
// number, while 1-555-123-4567 passes because only 1- stands in front.
TEST(Screening, ThePreValidationListsLinesAsATable) {
    const struct {
        const char* what;
        std::string list;
        // The expected text differs from the list only by the "* " put in front of the used line;
        // dividers, letter case and the other lines stay as they were.
        std::string after;  // "" when nothing was used and the list is left untouched
    } cases[] = {
        {"a lower-case key= works like KEY=", "555-123-4567 john smith key=b\r\n",
         "* 555-123-4567 john smith key=b\r\n"},
        {"of two usable lines only the first is used",
         "555-123-4567 JOHN SMITH KEY=A\r\n555-123-4567 JOHN SMITH KEY=B\r\n",
         "* 555-123-4567 JOHN SMITH KEY=A\r\n555-123-4567 JOHN SMITH KEY=B\r\n"},
        {"a key VALIDATE.DAT lacks is passed over",
         "555-123-4567 JOHN SMITH KEY=Z\r\n555-123-4567 JOHN SMITH KEY=~\r\n",
         "555-123-4567 JOHN SMITH KEY=Z\r\n* 555-123-4567 JOHN SMITH KEY=~\r\n"},
        {"a line ending right after KEY= names no key", "555-123-4567 JOHN SMITH KEY=\r\n", ""},
        {"a used line is never used again", "* 555-123-4567 JOHN SMITH KEY=A\r\n", ""},
        {"another caller's line", "555-123-4567 JOHN SMYTH KEY=A\r\n", ""},
        {"the name inside a longer name", "555-123-4567 JOHN SMITHSON KEY=A\r\n", ""},
        {"MONKEY= is no key word", "555-123-4567 JOHN SMITH MONKEY=A\r\n", ""},
        {"the number inside a longer number", "1-555-123-45678 JOHN SMITH KEY=A\r\n", ""},
        {"the number with another digit after it", "555-123-45678;JOHN SMITH;KEY=A\r\n", ""},
        {"the name inside a longer word", "555-123-4567;JOHN SMITHERS;KEY=A\r\n", ""},
        {"1- before the number, commas between the words", "1-555-123-4567,JOHN SMITH,KEY=A\r\n",
         "* 1-555-123-4567,JOHN SMITH,KEY=A\r\n"},
        // Free-form lines as sysops write them: any divider that is no letter or digit.
        {"semicolons", "JOHN SMITH;555-123-4567;KEY=A\r\n", "* JOHN SMITH;555-123-4567;KEY=A\r\n"},
        {"bars", "JOHN SMITH|555-123-4567|KEY=A\r\n", "* JOHN SMITH|555-123-4567|KEY=A\r\n"},
        {"the key word in brackets", "JOHN SMITH 555-123-4567 (KEY=A)\r\n",
         "* JOHN SMITH 555-123-4567 (KEY=A)\r\n"},
        {"colons after the key word", "KEY=A:JOHN SMITH:555-123-4567\r\n",
         "* KEY=A:JOHN SMITH:555-123-4567\r\n"},
        {"semicolons at both ends of the key word", "JOHN SMITH;555-123-4567;KEY=A;\r\n",
         "* JOHN SMITH;555-123-4567;KEY=A;\r\n"},
    };
    for (const auto& c : cases) {
        DoorRun run;
        run.bbs.put_file("PRE_VAL.LST", c.list);
        // The answer N serves the rows without a match: those callers reach the approval question
        // and end with 17. A pre-validated caller ends with 0 before the question, so that step of
        // the script is never reached.
        caller_confirms(run, "N");
        const auto r = run.run();
        // An empty expectation decides both checks below: exit code 17 instead of 0, and the list
        // compared with its own original text.
        const bool used = !c.after.empty();
        EXPECT_EQ(r.exit_code, used ? 0 : 17) << c.what;
        EXPECT_EQ(read_file(run.host("C:\\DOOR\\PRE_VAL.LST")), used ? c.after : c.list) << c.what;
        EXPECT_FALSE(host_exists(run.host("C:\\DOOR\\$TMPVAL$.$$$"))) << c.what;
    }
}

// A pre-validated call that ends before the record is raised spends nothing: the line the
// screening found is marked only by the validation, right before the record's write, so a
// USER.LST that cannot be opened at the validation leaves PRE_VAL.LST byte for byte.
TEST(Screening, APreValidatedCallThatEndsBeforeItsValidationLeavesTheListAsItWas) {
    const struct {
        const char* what;
        // Runs between the two halves of the call, when the door has already read the caller's
        // record. Damage done before the start would end the run at start-up instead of at the
        // validation.
        std::function<void(const DoorRun&)> between;  // after the confirmation, before screening
        int exit_code;
    } cases[] = {
        {"USER.LST is gone at the validation",
         [](const DoorRun& r) { std::filesystem::remove(r.host("C:\\BBS\\DATA\\USER.LST")); }, 9},
        {"a directory in USER.LST's place at the validation",
         [](const DoorRun& r) {
             // Both data directories get a directory named USER.LST, since the door looks in the
             // second one when the first has no usable file. Either way the open has to fail.
             std::filesystem::remove(r.host("C:\\BBS\\DATA\\USER.LST"));
             std::filesystem::create_directory(r.host("C:\\BBS\\DATA\\USER.LST"));
             std::filesystem::create_directory(r.host("C:\\BBS\\DATA2"));
             std::filesystem::create_directory(r.host("C:\\BBS\\DATA2\\USER.LST"));
         },
         9},
    };
    for (const auto& c : cases) {
        DoorRun run;
        run.args[2] = "124";  // MARY JONES, 555-222-3333, on the sample's list with key B
        testing_support::confirms_the_number(run.script);
        // The host's files have to exist before the run so that the list can be read for
        // comparison. The run then uses these same files.
        run.build();
        const std::string list = run.host("C:\\DOOR\\PRE_VAL.LST");
        const std::string before = read_file(list);
        // Takes the place of the normal course after start-up, so that the files can be changed
        // between confirmation and screening. Both captures are references, which is sound because
        // the row and the run outlive the call to run() below.
        run.after_start_up = [&c, &run] {
            callback::confirm_phone_number();
            c.between(run);
            callback::verify_phone_number();
        };
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << r.stderr_text;
        EXPECT_EQ(read_file(list), before) << c.what;
        EXPECT_FALSE(host_exists(run.host("C:\\DOOR\\$TMPVAL$.$$$"))) << c.what;
        // The log must not claim a validation that never reached the record.
        EXPECT_THAT(r.activity_log, Not(HasSubstr("Pre-Validated using"))) << c.what;
    }
}

// The list's inode: a list written again gets a new one.
ino_t inode(const std::string& path) {
    struct stat st {};
    // A failed stat gives 0, so two missing files would compare equal. The comparison of the
    // list's text has to stand beside the inode check.
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each row checks that marking a line adds two characters and alters nothing else: line ends, long
// lines and text after a Ctrl-Z come through unchanged. The 255-character limit applies to
// matching only: in the row with 240 blanks, 23 characters come before them, so KEY= starts at
// character 264 and is not seen.
TEST(Screening, ThePreValidationListKeepsTheSysopsBytes) {
    const std::string line = "555-123-4567 JOHN SMITH KEY=A";
    // "@" stands where the used line gains its "* "; a list without one has no line used.
    const struct {
        const char* what;
        std::string list;
    } cases[] = {
        {"LF lines", "x\n@" + line + "\nlast\n"},
        {"CR lines", "x\r@" + line + "\rlast\r"},
        {"LF CR between lines", "x\n\r@" + line + "\n\r"},
        {"the used line first", "@" + line + "\r\nx\r\n"},
        {"the used line last, with no line end", "x\r\n@" + line},
        {"a long line before it", std::string(400, 'x') + "\r\n@" + line + "\r\n"},
        {"a long used line, matched by its first 255 characters",
         "@" + line + " " + std::string(300, 'z') + "\r\n"},
        {"a key word past the first 255 characters is not seen",
         "555-123-4567 JOHN SMITH" + std::string(240, ' ') + "KEY=A\r\n"},
        {"the text after a Ctrl-Z stays", "@" + line + "\r\n\x1A" + line + "\r\n"},
        {"a line after a Ctrl-Z is never used", "x\r\n\x1A" + line + "\r\n"},
        {"an unused list of every kind of line end", "a\rb\nc\r\n\n\r" + std::string(300, 'y')},
    };
    for (const auto& c : cases) {
        DoorRun run;
        // Both texts come from one row. "x\n@555..." gives "x\n555..." as the file before the run
        // and "x\n* 555..." as the file expected after it. Without an "@" the two stay equal.
        std::string before = c.list;
        std::string after = c.list;
        const std::size_t mark = c.list.find('@');
        const bool used = mark != std::string::npos;
        if (used) {
            before.erase(mark, 1);
            after.replace(mark, 1, "* ");
        }
        run.bbs.put_file("PRE_VAL.LST", before);
        caller_confirms(run, "N");
        // Built here rather than inside run(), because the inode has to be taken from the finished
        // list before the door touches it.
        run.build();
        const std::string list = run.host("C:\\DOOR\\PRE_VAL.LST");
        const ino_t built = inode(list);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, used ? 0 : 17) << c.what;
        EXPECT_EQ(read_file(list), after) << c.what;
        if (!used) {
            // Equal bytes alone would not show this, since a rewrite could reproduce them. The
            // same inode shows that the file was left in place.
            EXPECT_EQ(inode(list), built) << c.what << ": not written again";
        }
        EXPECT_FALSE(host_exists(run.host("C:\\DOOR\\$TMPVAL$.$$$"))) << c.what;
    }
}

TEST(Screening, AMissingTranslationListEndsWith6) {
    DoorRun run;
    run.bbs.omit_file("QRIXFON.LST");
    caller_confirms(run);
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 6);
    // The file's full path belongs on the sysop's screen only. The caller gets a general message,
    // and the checks on the transcript keep the two apart.
    EXPECT_THAT(r.screen, HasSubstr("Error oppening C:\\DOOR\\QRIXFON.LST"));
    EXPECT_THAT(r.transcript, HasSubstr("Error in Phone Translation - Please Inform the SysOp"));
    EXPECT_THAT(r.transcript, Not(HasSubstr("Error oppening"))) << "the sysop's line alone";
    EXPECT_THAT(
        error_lines(r.error_log),
        ElementsAre("Error Accessing the C:\\DOOR\\QRIXFON.LST for translation information.",
                    "C:\\DOOR\\QrixFon.lst: DOS error 2 (file not found)"));
}

TEST(Screening, AnApprovedNumberDeclinedEndsWith17) {
    DoorRun run;
    // A lower-case n is accepted and echoed as the full word "No", as the transcript below shows.
    caller_confirms(run, "n");
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 17);
    EXPECT_THAT(r.transcript, HasSubstr("123-4567 is a local call for The Friendly Fox BBS."));
    EXPECT_THAT(r.transcript,
                HasSubstr("Your Number Has Been Approved - Quorix v1.0a1 Will Dial 123-4567\r\n"
                          "Do you want to Continue ? (Y/N) No\r\n"));
    EXPECT_THAT(r.activity_log,
                HasSubstr("User answered \"No\" to the (Continue [y/n]?) and returned to the "
                          "BBS...\r\nReturning user to KIV MAINMENU\r\n"));
}

TEST(Screening, ANumberValidatedTooOftenIsTurnedAwayWithItsScreen) {
    // With a limit of 1, one earlier validation of the number is enough to refuse it, even though
    // it was another caller's. With a limit of 0 the number is refused with no earlier entry
    // added.
    for (const int vals : {1, 0}) {
        DoorRun run;
        run.bbs.config.set("phone_vals", std::to_string(vals));
        if (vals == 1)
            run.bbs.put_file("QRIXTRSH.FON",
                             "555-123-4567 ;DATA   ALICE BROWN                    2      03/01/92 "
                             "12:00:00\r\n");
        caller_confirms(run);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 0) << vals;
        EXPECT_THAT(r.transcript, HasSubstr("123-4567 has been validated as often as")) << vals;
        EXPECT_THAT(r.activity_log, HasSubstr("123-4567 has already been validated!\r\n")) << vals;
    }
}

TEST(Screening, ANumberNoRuleTranslatesIsNotALocalCall) {
    DoorRun run;
    // No translation rule changes this number, so it keeps its leading 1- and is refused as long
    // distance.
    testing_support::gives_a_long_distance_number(run.script);
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.transcript, HasSubstr("1-212-555-0000 is not a local call for"));
    EXPECT_THAT(r.activity_log, HasSubstr("1-212-555-0000 is not a local call!\r\n"));
}

// A rule replaces the text left of the slash with the text right of it. "1-555-/1-555-" leaves
// 1-555-123-4567 as it is, still long distance; "/9," has an empty left side and puts 9, in front;
// " 1 - 555 - / " removes the prefix and leaves 123-4567.
TEST(Screening, TheLongDistanceRule) {
    const struct {
        const char* what;
        const char* rule;
        bool allow_ld;
        int hangup;
        const char* trashcan;
        const char* continue_answer;
        int exit_code;
        const char* dialed;  // "" when it is not approved
        // Separate from the exit code: an approved caller who declines ends with 17 whether or not
        // the hang-up setting then drops the line.
        bool logged_off;
    } cases[] = {
        {"a rule keeping 1- with LD calls off", "1-555-/1-555-", false, 0x02, "", "", 0, "", false},
        {"with LD calls on it is approved", "1-555-/1-555-", true, 0x02, "", "N", 17,
         "1-555-123-4567", false},
        {"LD Only drops a long-distance caller", "1-555-/1-555-", true, 0x04, "", "N", 17,
         "1-555-123-4567", true},
        {"even one refused as validated too often", "1-555-/1-555-", true, 0x04, "555-123-4567\r\n",
         "", 0, "", true},
        {"Bad PW or LD does not drop a long-distance caller here", "1-555-/1-555-", true, 0x10, "",
         "N", 17, "1-555-123-4567", false},
        {"9, in front is no longer long distance", "/9,", false, 0x04, "", "N", 17,
         "9,1-555-123-4567", false},
        {"blanks in a rule are ignored", " 1 - 555 - / ", false, 0x02, "", "N", 17, "123-4567",
         false},
    };
    for (const auto& c : cases) {
        DoorRun run;
        run.bbs.put_file("QRIXFON.LST", std::string(c.rule) + "\r\n");
        run.bbs.config.set("allow_ld_calls", c.allow_ld ? "1" : "0");
        run.bbs.config.set("hangup_type", std::to_string(c.hangup));
        if (*c.trashcan != '\0') run.bbs.put_file("QRIXTRSH.FON", c.trashcan);
        caller_confirms(run, c.continue_answer);
        // A refused caller gets a screen that waits for a key instead of the approval question, so
        // the script sends a blank to let the run finish.
        if (*c.dialed == '\0') run.script.expect("Continue").send(" ");
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        if (*c.dialed != '\0') {
            EXPECT_THAT(r.transcript,
                        HasSubstr(std::string("Quorix v1.0a1 Will Dial ") + c.dialed + "\r\n"))
                << c.what;
        }
        EXPECT_EQ(r.activity_log.find("Quorix logged user off of the system as instructed") !=
                      std::string::npos,
                  c.logged_off)
            << c.what;
        // The log line and the DTR drop have to agree: a logged hang-up without the drop, or a
        // drop without the log line, fails the row.
        EXPECT_EQ(r.line_events.find("DTR off") != std::string::npos, c.logged_off) << c.what;
    }
}

}  // namespace
