// The sysop's lists as the real door reads them over the modem simulator: a pre-validation
// line claimed only by its caller's name and number, lists saved with a Linux editor's line
// ends read as lines, and PRE_VAL.LST kept byte for byte. The calls of a test run at the
// same time, each with its own tree, simulator and door.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "tests/e2e/caller_scripts.h"
#include "tests/e2e/door_call.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::DoorCall;
using e2e::kConfirmsTheNumber;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::read_file;
namespace fs = std::filesystem;

// The caller says the record's number is not theirs and types 555-222-3333 (MARY JONES's
// number on the sample's pre-validation list).
const char* const kTypesMarysNumber =
    "expect \"? (Y/N) \" send \"N\"\n"
    "expect \": \" send \"5552223333\\r\"\n"
    "expect \"? (Y/N) \" send \"Y\"\n";
// After the typed number the approved screen fills the page: the caller answers its pause,
// then declines the callback.
const char* const kPausesAndDeclines =
    "expect \"Press any Key to Continue\" send \" \"\n"
    "expect \"Continue ? (Y/N) \" send \"N\"\n";

struct Call {
    const char* what;
    std::function<void(DoorCall&)> arrange;
    std::function<void(const DoorCall&, int exit_code)> check;
};

// Starts every call, waits for them all, then checks each.
void run_calls(const std::vector<Call>& calls) {
    std::vector<std::unique_ptr<DoorCall>> doors;
    std::vector<DoorCall*> running;
    for (const Call& c : calls) {
        doors.push_back(std::make_unique<DoorCall>());
        c.arrange(*doors.back());
        doors.back()->start();
        running.push_back(doors.back().get());
    }
    const std::vector<int> codes = DoorCall::finish_all(running);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].what);
        calls[i].check(*doors[i], codes[i]);
    }
}

std::string pre_val_list(const DoorCall& call) {
    return read_file(call.host("C:\\DOOR\\PRE_VAL.LST"));
}

TEST(SysopLists, APieceOfANameClaimsNoPreValidationLine) {
    const std::string list = "* 555-444-5555 OLD CALLER KEY=A\r\n555-222-3333 MARY JONES KEY=B\r\n";
    std::vector<Call> calls;
    // User 123 under each name types Mary's number: only a name that stands as words of
    // the line is hers.
    for (const char* name : {"E", "KEY", "=", "ARY", "B"}) {
        calls.push_back({name,
                         [name](DoorCall& c) {
                             c.bbs.user(123).set("real_name", name);
                             c.script = std::string(kTypesMarysNumber) + kPausesAndDeclines;
                         },
                         [list](const DoorCall& c, int code) {
                             EXPECT_EQ(code, 17) << c.door_output();
                             EXPECT_THAT(c.activity_log(), Not(HasSubstr("Pre-Validation")));
                             EXPECT_EQ(pre_val_list(c), list) << "Mary's line is not spent";
                         }});
    }
    calls.push_back({"MARY, a first name of the line",
                     [](DoorCall& c) {
                         c.bbs.user(123).set("real_name", "MARY");
                         c.script = kTypesMarysNumber;
                     },
                     [](const DoorCall& c, int code) {
                         EXPECT_EQ(code, 0) << c.door_output();
                         EXPECT_THAT(c.activity_log(),
                                     HasSubstr("Pre-Validation Check on User Passed!\r\n"));
                         EXPECT_THAT(pre_val_list(c), HasSubstr("* 555-222-3333 MARY JONES KEY=B"));
                     }});
    run_calls(calls);
}

TEST(SysopLists, ListsSavedWithLinuxLineEndsAreReadAsLines) {
    run_calls({
        {"a listed number in an LF bad-number list is refused",
         [](DoorCall& c) {
             c.bbs.put_file("QRIX_BAD.FON", "212-555-\n555-123-4567\n");
             c.script = kConfirmsTheNumber;
         },
         [](const DoorCall& c, int code) {
             EXPECT_EQ(code, 7) << c.door_output();
             EXPECT_THAT(c.activity_log(),
                         HasSubstr("User Entered an Illegal Phone# 555-123-4567"));
         }},
        {"the second caller of an LF pre-validation list gets the second line's key",
         [](DoorCall& c) {
             c.bbs.put_file("PRE_VAL.LST",
                            "555-222-3333 MARY JONES KEY=B\n555-123-4567 JOHN SMITH KEY=A\n");
             c.script = kConfirmsTheNumber;
         },
         [](const DoorCall& c, int code) {
             EXPECT_EQ(code, 0) << c.door_output();
             EXPECT_THAT(c.activity_log(),
                         HasSubstr("JOHN SMITH #123 Pre-Validated using Validation Key of [A]"));
             const std::string list = pre_val_list(c);
             EXPECT_TRUE(list.starts_with("555-222-3333 MARY JONES KEY=B")) << list;
             EXPECT_THAT(list, HasSubstr("* 555-123-4567 JOHN SMITH KEY=A")) << list;
         }},
        {"an LF translation list dials the translated number",
         [](DoorCall& c) {
             c.bbs.put_file("QRIXFON.LST", "1-212-/\n1-555-/\n");
             c.bbs.config.set("dial_attempts", "1");
             c.script = e2e::kApprovesTheCallback + "dial \"123-4567\" \"BUSY\"\n";
         },
         [](const DoorCall& c, int code) {
             EXPECT_EQ(code, 16) << c.door_output() << c.modem_log();
             EXPECT_THAT(c.modem_log(), HasSubstr("Will Dial 123-4567\n"));
             EXPECT_THAT(c.modem_log(), HasSubstr("command: ATDT123-4567\n"));
             EXPECT_THAT(c.activity_log(), HasSubstr("Started Dialing 123-4567 at"));
         }},
    });
}

// A pre-validation list as a sysop may keep it: a line ended by CR alone, a line longer than
// 255 characters ended by LF, notes after a Ctrl-Z.
const std::string kKeptList = "; the sysop's notes\r" + std::string(300, 'L') +
                              "\n555-222-3333 MARY JONES KEY=B\r\n555-999-0000 SOMEONE KEY=A\r" +
                              "\x1A and what the editor left after the end mark\r\n";

ino_t inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(SysopLists, PreValListKeepsTheSysopsBytes) {
    // The inode of the list as built, looked at once the tree is written.
    auto keeps_inode = std::make_shared<ino_t>(0);
    run_calls({
        {"no line used: the list is not touched",
         [keeps_inode](DoorCall& c) {
             c.bbs.put_file("PRE_VAL.LST", kKeptList);
             c.script = e2e::kDeclinesTheCallback;
             c.after_build = [keeps_inode](DoorCall& d) {
                 *keeps_inode = inode(d.host("C:\\DOOR\\PRE_VAL.LST"));
             };
         },
         [keeps_inode](const DoorCall& c, int code) {
             EXPECT_EQ(code, 17) << c.door_output();
             EXPECT_EQ(pre_val_list(c), kKeptList);
             EXPECT_NE(*keeps_inode, 0u);
             EXPECT_EQ(inode(c.host("C:\\DOOR\\PRE_VAL.LST")), *keeps_inode) << "not written again";
             EXPECT_FALSE(fs::exists(c.host("C:\\DOOR\\$TMPVAL$.$$$")));
         }},
        {"a line used: it alone gains its mark",
         [](DoorCall& c) {
             c.bbs.put_file("PRE_VAL.LST", kKeptList);
             c.params[2] = "124";  // MARY JONES
             c.script = kConfirmsTheNumber;
         },
         [](const DoorCall& c, int code) {
             EXPECT_EQ(code, 0) << c.door_output();
             std::string marked = kKeptList;
             marked.insert(marked.find("555-222-3333"), "* ");
             EXPECT_EQ(pre_val_list(c), marked);
             EXPECT_FALSE(fs::exists(c.host("C:\\DOOR\\$TMPVAL$.$$$")));
         }},
    });
}

}  // namespace
