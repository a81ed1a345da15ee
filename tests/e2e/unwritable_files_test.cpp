// What the door will write, as the user who runs it: in a tree the ordinary user may write
// everywhere, one file (or directory) at a time is left as the BBS's own (the test's user,
// root, mode 644 or 755). quorix10 --check, run by the ordinary user, names it with the DOS
// error the door gets and the end that comes of it; the door, started by the same user on
// the same tree, comes to that end.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "tests/e2e/caller_scripts.h"
#include "tests/e2e/door_call.h"
#include "tests/support/child_process.h"
#include "tests/support/ordinary_user.h"

namespace {

using e2e::DoorCall;
using ::testing::HasSubstr;
using ::testing::Not;

// quorix10 --check as `user`, in the call's door directory, with its drive C:.
testing_support::ChildResult check_as(const passwd* user, DoorCall& call) {
    const std::string door = call.host(call.bbs.door_dir);
    const std::string drive = call.host("C:\\");
    const std::string program = testing_support::runnable_by_anyone(QUORIX10_PROGRAM);
    return testing_support::run_in_child([&] {
        if (chdir(door.c_str()) != 0) _exit(120);
        setenv("QUORIX_DRIVE_C", drive.c_str(), 1);
        setenv("QUORIX_COM2", "rfc2217:127.0.0.1:9", 1);
        if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)
            _exit(121);
        testing_support::exec_program({program, "--check"});
    });
}

TEST(UnwritableFiles, CheckNamesEachAndTheDoorEndsAsItSays) {
    const passwd* user = testing_support::ordinary_user();
    if (user == nullptr) GTEST_SKIP() << testing_support::why_no_ordinary_user();
    const std::string who = std::string("the running user ") + user->pw_name;
    const std::string not_write = who + " may not write it (owner root, group root, mode 0644)";
    const std::string not_make = who + " may not make files in ";
    struct Case {
        const char* dos_path;  // the file or directory left as the BBS's
        bool directory;
        std::string finding;  // --check's line for it
        int door_exit;
        std::string door_line;                          // a line of Quorix.Err or standard error
        std::function<void(DoorCall&)> call = nullptr;  // what the caller does, and more
    };
    const std::vector<Case> cases = {
        {"C:\\DOOR\\QRIX100.DAT", false,
         "fail C:\\DOOR\\QRIX100.DAT: DOS error 5 (file access denied): " + not_write +
             ": every call ends with 2",
         2, "C:\\DOOR\\QRIX100.DAT: DOS error 5 (file access denied): " + not_write},
        {"C:\\BBS\\STATUS.DAT", false,
         "fail C:\\BBS\\STATUS.DAT: DOS error 5 (file access denied): " + not_write +
             ": every call ends with 3",
         3, "C:\\BBS\\Status.dat: DOS error 5 (file access denied): " + not_write},
        {"C:\\BBS\\DATA\\USER.LST", false,
         "fail C:\\BBS\\DATA\\User.lst: DOS error 5 (file access denied): " + not_write +
             ": every call ends with 4",
         4, "C:\\BBS\\DATA\\User.lst: DOS error 5 (file access denied): " + not_write},
        {"C:\\BBS\\DATA\\VALIDATE.DAT", false,
         "fail C:\\BBS\\DATA\\Validate.dat: DOS error 5 (file access denied): " + not_write +
             ": every call ends with 5",
         5, "C:\\BBS\\DATA\\Validate.dat: DOS error 5 (file access denied): " + not_write},
        {"C:\\BBS\\DATA\\SHORTMSG.DAT", false,
         "fail C:\\BBS\\DATA\\SHORTMSG.DAT: DOS error 5 (file access denied): " + not_write +
             ": every validation ends with 19, after the callback and with the caller's access "
             "raised",
         19, "C:\\BBS\\DATA\\SHORTMSG.DAT: DOS error 5 (file access denied): " + not_write,
         [](DoorCall& c) { c.script = e2e::kMakesTheTypicalCall; }},
        {"C:\\BBS\\DATA\\MBOARDS.DAT", false,
         "fail C:\\BBS\\DATA\\MBOARDS.DAT: DOS error 5 (file access denied): " + not_write +
             ": every letter ends the door with 5",
         5, "C:\\BBS\\DATA\\MBOARDS.DAT: DOS error 5 (file access denied)",
         [](DoorCall& c) { c.script = e2e::kMakesTheTypicalCall; }},
        {"C:\\BBS\\MSGS\\EMAIL", true,
         "fail C:\\BBS\\MSGS\\EMAIL: DOS error 5 (file access denied): " + not_make +
             "it (owner root, group root, mode 0755): the e-mail board's new N.MSG cannot be "
             "made: every letter ends the door with 5",
         5, "C:\\BBS\\MSGS\\EMAIL\\1.MSG: DOS error 5 (file access denied)",
         [](DoorCall& c) { c.script = e2e::kMakesTheTypicalCall; }},
        {"C:\\DOOR\\QRIXTRSH.FON", false,
         "fail C:\\DOOR\\QRIXTRSH.FON: DOS error 5 (file access denied): " + not_write +
             ": every validation ends with 5, before the caller's access is raised",
         5, "C:\\DOOR\\QRIXTRSH.FON: DOS error 5 (file access denied)",
         [](DoorCall& c) {
             c.bbs.put_file("QRIXTRSH.FON", "; the validated numbers\r\n");
             c.script = e2e::kMakesTheTypicalCall;
         }},
        {"C:\\DOOR", true,
         "fail C:\\DOOR: DOS error 5 (file access denied): " + not_make +
             "it (owner root, group root, mode 0755): the logs, the busy file, $QRIX$.TPL and "
             "$TMPVAL$.$$$ are made there: every call ends with 5",
         5, "quorix10: the door cannot write in its directory C:\\DOOR (DOS error 5"},
        {"C:\\DOOR\\QUORIX10.LOG", false,
         "fail C:\\DOOR\\QUORIX10.LOG: DOS error 5 (file access denied): " + not_write +
             ": the door ends with 103 at the first lines it logs",
         103, "C:\\DOOR\\QUORIX10.LOG: I/O error 103 (file not open)",
         [](DoorCall& c) { c.bbs.put_file("QUORIX10.LOG", "an earlier run's lines\r\n"); }},
        // The error log is written by an end that logs an error: a user past USER.LST here.
        {"C:\\DOOR\\Quorix.Err", false,
         "fail C:\\DOOR\\Quorix.Err: DOS error 5 (file access denied): " + not_write +
             ": an end the door logs here ends with 5 instead, its line lost",
         5, "C:\\DOOR\\Quorix.Err: DOS error 5 (file access denied)",
         [](DoorCall& c) {
             c.bbs.put_file("Quorix.Err", "an earlier run's lines\r\n");
             c.params[2] = "999";
         }},
    };
    std::vector<std::unique_ptr<DoorCall>> calls;
    std::vector<testing_support::ChildResult> checks;
    for (const Case& c : cases) {
        auto call = std::make_unique<DoorCall>();
        call->script = e2e::kConfirmsTheNumber;
        if (c.call) c.call(*call);
        call->as_user = user;
        call->after_build = [&c, &checks, user](DoorCall& d) {
            testing_support::open_to_everyone(d.path("."));
            chmod(d.host(c.dos_path).c_str(), c.directory ? 0755 : 0644);
            checks.push_back(check_as(user, d));
        };
        call->start();
        calls.push_back(std::move(call));
    }
    std::vector<DoorCall*> running;
    for (const auto& call : calls) running.push_back(call.get());
    const std::vector<int> codes = DoorCall::finish_all(running);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const DoorCall& call = *calls[i];
        EXPECT_EQ(checks[i].exit_code, 1) << c.dos_path << "\n" << checks[i].out;
        EXPECT_THAT(testing_support::unwrapped(checks[i].out), HasSubstr(c.finding + "\n"))
            << c.dos_path;
        // That one finding fails, and nothing else: in a door's directory that cannot be
        // written, the logs and the trashcan list cannot be made either.
        const std::string& out = checks[i].out;
        int fails = out.starts_with("fail ") ? 1 : 0;
        for (std::size_t at = out.find("\nfail "); at != std::string::npos;
             at = out.find("\nfail ", at + 1))
            ++fails;
        EXPECT_EQ(fails, std::string(c.dos_path) == "C:\\DOOR" ? 4 : 1) << c.dos_path << "\n"
                                                                        << out;
        EXPECT_EQ(codes[i], c.door_exit) << c.dos_path << "\n" << call.door_output();
        EXPECT_THAT(call.error_log() + testing_support::unwrapped(call.door_output()),
                    HasSubstr(c.door_line))
            << c.dos_path << "\n"
            << call.error_log() << call.door_output();
    }
}

}  // namespace
