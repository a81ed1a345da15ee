// Ends that say what happened: a busy file that cannot be made or removed, a door directory
// the door may not write in, a result file that cannot be written, a trashcan list left
// empty by a run that ended before its header. Each ends with its code, tells the sysop
// where a log or standard error can, and leaves no stale line behind. The runs that need an
// ordinary user's permissions drop root in the door's process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "session/exit_reason.h"
#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using scenario::DoorResult;
using scenario::DoorRun;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing_support::read_file;

const char* const kCannotCreate = "C:\\DOOR\\QRIXNODE.BSY: DOS error 5 (file access denied)";

struct Case {
    const char* what;
    bool as_ordinary_user;
    std::function<void(DoorRun&, const passwd*)> set_up;  // after the tree is built
    int exit_code;
    std::function<void(const DoorRun&, const DoorResult&)> check;
};

TEST(Ends, EachSaysWhatHappenedAndKeepsTheRunsOwnCode) {
    const Case cases[] = {
        {"the busy file is a directory", false,
         [](DoorRun& r, const passwd*) {
             r.build();
             fs::create_directory(r.host("C:\\DOOR\\QRIXNODE.BSY"));
         },
         5,
         [](const DoorRun&, const DoorResult& res) {
             EXPECT_THAT(res.error_log, HasSubstr(kCannotCreate));
             EXPECT_THAT(res.stderr_text, HasSubstr(kCannotCreate));
             EXPECT_THAT(res.transcript, Not(HasSubstr("Another NODE")));
         }},
        {"the busy file is one the door may not write", true,
         [](DoorRun& r, const passwd*) {
             r.bbs.put_file("QRIXNODE.BSY", "Quorix v1.0b7 Busy File...\r\n");
             r.build();
             testing_support::open_to_everyone(r.dir().path());
             chmod(r.host("C:\\DOOR\\QRIXNODE.BSY").c_str(), 0644);  // root's, read only
         },
         5,
         [](const DoorRun&, const DoorResult& res) {
             EXPECT_THAT(res.error_log, HasSubstr(kCannotCreate));
         }},
        {"the busy file cannot be removed at the end", true,
         [](DoorRun& r, const passwd* user) {
             r.bbs.config.set("log_level", "2");
             r.build();
             testing_support::open_to_everyone(r.dir().path());
             const std::string door = r.host("C:\\DOOR");
             testing_support::write_file(door + "/Quorix.Err", "");
             chmod((door + "/Quorix.Err").c_str(), 0666);
             if (chown(door.c_str(), user->pw_uid, user->pw_gid) != 0) FAIL();
             static std::string door_dir;
             door_dir = door;
             r.after_start_up = [] {
                 chmod(door_dir.c_str(), 0555);  // taken away from the door during its run
                 session::terminate(session::ExitReason::declined);
             };
         },
         17,
         [](const DoorRun& r, const DoorResult& res) {
             chmod(r.host("C:\\DOOR").c_str(), 0777);
             EXPECT_TRUE(res.busy_file_left);
             EXPECT_THAT(res.error_log,
                         HasSubstr("ERROR Removing the Quorix v1.0b7 Busy File "
                                   "C:\\DOOR\\QRIXNODE.BSY: DOS error 5 (file access denied)"));
             EXPECT_THAT(res.activity_log,
                         HasSubstr("ERROR Removing the Quorix v1.0b7 Busy File...\r\n"));
             EXPECT_THAT(res.activity_log, HasSubstr("Returning user to KIV MAINMENU"));
         }},
        {"the door's directory cannot be written", true,
         [](DoorRun& r, const passwd*) {
             r.build();
             testing_support::open_to_everyone(r.dir().path());
             chmod(r.host("C:\\DOOR").c_str(), 0555);
         },
         5,
         [](const DoorRun& r, const DoorResult& res) {
             chmod(r.host("C:\\DOOR").c_str(), 0777);
             EXPECT_THAT(
                 testing_support::unwrapped(res.stderr_text),
                 HasSubstr("quorix10: the door cannot write in its directory C:\\DOOR "
                           "(DOS error 5: file access denied: the running user nobody may not make "
                           "files in it (owner root, group root, mode 0555)): its logs "
                           "and its busy file are made there"));
             EXPECT_EQ(res.activity_log, "");
             EXPECT_EQ(res.transcript, "") << "stopped before the port was opened";
         }},
        {"the result file is a directory", false,
         [](DoorRun& r, const passwd*) {
             r.with_result_file = true;
             fs::create_directory(r.dir() / "RESULT.BAT");
         },
         12,
         [](const DoorRun& r, const DoorResult& res) {
             EXPECT_THAT(testing_support::unwrapped(res.stderr_text),
                         HasSubstr("quorix10: the result file " + r.dir() / "RESULT.BAT" +
                                   " cannot be written: SET QUORIX=12 is not passed on"));
         }},
        {"the result file holds an earlier run's line, and this run is killed", false,
         [](DoorRun& r, const passwd*) {
             r.with_result_file = true;
             testing_support::write_file(r.dir() / "RESULT.BAT", "SET QUORIX=77\r\n");
             r.at_power_up = [] { raise(SIGKILL); };
         },
         -1,
         [](const DoorRun& r, const DoorResult& res) {
             EXPECT_EQ(res.signal, SIGKILL);
             EXPECT_FALSE(fs::exists(r.dir() / "RESULT.BAT")) << "no stale line";
         }},
        {"the result file's directory cannot be written", true,
         [](DoorRun& r, const passwd*) {
             testing_support::make_dirs(r.dir() / "result");
             testing_support::write_file(r.dir() / "result/RESULT.BAT", "SET QUORIX=77\r\n");
             r.with_result_file = true;
             r.result_file = r.dir() / "result/RESULT.BAT";
             r.build();
             testing_support::open_to_everyone(r.dir().path());
             chmod((r.dir() / "result").c_str(), 0555);
         },
         12,
         [](const DoorRun& r, const DoorResult& res) {
             chmod((r.dir() / "result").c_str(), 0777);
             EXPECT_NE(res.result_file, "SET QUORIX=77\r\n") << "no stale line";
             EXPECT_THAT(testing_support::unwrapped(res.stderr_text),
                         HasSubstr("quorix10: the result file " + r.dir() / "result/RESULT.BAT" +
                                   " cannot be written: SET QUORIX=12 is not passed on"));
         }},
        {"the trashcan list is empty, a run ended before its header", false,
         [](DoorRun& r, const passwd*) {
             r.bbs.put_file("QRIXTRSH.FON", "");
             r.args[2] = "124";  // on the pre-validation list: validated at once
             r.script = sim::CallScript();
             testing_support::confirms_the_number(r.script);
         },
         0,
         [](const DoorRun& r, const DoorResult&) {
             const std::string list = read_file(r.host("C:\\DOOR\\QRIXTRSH.FON"));
             EXPECT_THAT(list, StartsWith(";    \xDA"));
             EXPECT_THAT(list, HasSubstr("\r\n555-222-3333 ;DATA   MARY JONES"));
         }},
    };
    const passwd* user = testing_support::ordinary_user();
    for (const Case& c : cases) {
        if (c.as_ordinary_user && user == nullptr) {
            std::printf("skipped %s: %s\n", c.what,
                        testing_support::why_no_ordinary_user().c_str());
            continue;
        }
        DoorRun run;
        testing_support::hangs_up_at_the_first_question(run.script);
        c.set_up(run, user);
        if (!run.built()) run.build();
        if (c.as_ordinary_user) {
            static const passwd* door_user;
            door_user = user;
            const auto earlier = run.at_power_up;
            run.at_power_up = [earlier] {
                if (setgid(door_user->pw_gid) != 0 || setuid(door_user->pw_uid) != 0) _exit(121);
                if (earlier) earlier();
            };
        }
        const auto r = run.run();
        if (c.exit_code >= 0) {
            EXPECT_EQ(r.signal, 0) << c.what;
            EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n"
                                                << r.activity_log << r.error_log << r.stderr_text;
        }
        c.check(run, r);
    }
}

}  // namespace
