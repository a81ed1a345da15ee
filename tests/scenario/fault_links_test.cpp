// Host links planted in the door's and the BBS's directories, through the real door as an
// ordinary user: a link that stays inside the drive map works (into another drive too, and
// a drive whose directory is a link), a link out of it is a path the door cannot reach, and
// nothing outside the drive map is read, written or made, byte for byte. A FIFO where a
// screen should be is a missing screen, not a door that waits for ever.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "session/run.h"
#include "tests/scenario/door_run.h"
#include "tests/scenario/straight_to.h"
#include "tests/support/callers.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using scenario::DoorRun;
using ::testing::HasSubstr;
using testing_support::read_file;

// What the run does once the door has started.
enum class Call {
    hangs_up,       // the caller hangs up at the number's confirmation
    pre_validated,  // MARY JONES confirms her number and is validated from the list
    called_back,    // JOHN SMITH, called back and his password right, is validated
};

// Every file below a directory with its bytes ("<dir>" for a directory).
std::map<std::string, std::string> files_below(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        files[fs::relative(e.path(), root)] = e.is_directory() ? "<dir>" : read_file(e.path());
    return files;
}

struct Case {
    const char* what;
    Call call;
    // Plants the links; `outside` is a directory outside every drive, `drive_d` the host
    // directory of a second drive D:.
    std::function<void(DoorRun&, const std::string& outside, const std::string& drive_d)> plant;
    int exit_code;
    std::function<void(const DoorRun&, const scenario::DoorResult&)> check;
};

void link_to(const DoorRun& run, const std::string& dos_name, const std::string& target) {
    fs::remove_all(run.host(dos_name));
    fs::create_symlink(target, run.host(dos_name));
}

TEST(Links, InsideTheDriveMapTheyWorkOutOfItNothingIsTouched) {
    const Case cases[] = {
        {"the busy file, a link out", Call::hangs_up,
         [](DoorRun& r, const std::string& out, const std::string&) {
             link_to(r, "C:\\DOOR\\QRIXNODE.BSY", out + "/SECRET.TXT");
         },
         3,
         [](const DoorRun&, const scenario::DoorResult& res) {
             EXPECT_THAT(res.error_log,
                         HasSubstr("C:\\DOOR\\QRIXNODE.BSY: DOS error 3 (path not found)"));
         }},
        {"the activity log, a link out", Call::hangs_up,
         [](DoorRun& r, const std::string& out, const std::string&) {
             link_to(r, "C:\\DOOR\\QUORIX10.LOG", out + "/SECRET.TXT");
         },
         3, nullptr},
        {"the activity log, a dangling link out", Call::hangs_up,
         [](DoorRun& r, const std::string& out, const std::string&) {
             link_to(r, "C:\\DOOR\\QUORIX10.LOG", out + "/NEW.LOG");
         },
         3, nullptr},
        {"the error log, a link out", Call::hangs_up,
         [](DoorRun& r, const std::string& out, const std::string&) {
             link_to(r, "C:\\DOOR\\Quorix.Err", out + "/SECRET.TXT");
             fs::remove(r.host("C:\\BBS\\DATA\\USER.LST"));  // an end the error log tells
         },
         3, nullptr},
        {"the trashcan list, a link out", Call::pre_validated,
         [](DoorRun& r, const std::string& out, const std::string&) {
             link_to(r, "C:\\DOOR\\QRIXTRSH.FON", out + "/SECRET.TXT");
         },
         3, nullptr},
        {"the pre-validation work file, a link out", Call::pre_validated,
         [](DoorRun& r, const std::string& out, const std::string&) {
             link_to(r, "C:\\DOOR\\$TMPVAL$.$$$", out + "/SECRET.TXT");
         },
         0,
         [](const DoorRun& r, const scenario::DoorResult&) {
             EXPECT_EQ(read_file(r.host("C:\\DOOR\\PRE_VAL.LST")),
                       "* 555-444-5555 OLD CALLER KEY=A\r\n* 555-222-3333 MARY JONES KEY=B\r\n");
             EXPECT_FALSE(fs::exists(fs::symlink_status(r.host("C:\\DOOR\\$TMPVAL$.$$$"))));
         }},
        {"the letter's work file, a link out", Call::called_back,
         [](DoorRun& r, const std::string& out, const std::string&) {
             link_to(r, "C:\\DOOR\\$QRIX$.TPL", out + "/SECRET.TXT");
         },
         0,
         [](const DoorRun& r, const scenario::DoorResult&) {
             EXPECT_THAT(read_file(r.host("C:\\BBS\\MSGS\\EMAIL\\1.MSG")),
                         HasSubstr("Dear John Smith"));
             EXPECT_FALSE(fs::exists(fs::symlink_status(r.host("C:\\DOOR\\$QRIX$.TPL"))));
         }},
        {"the letter's work file, a dangling link out", Call::called_back,
         [](DoorRun& r, const std::string& out, const std::string&) {
             link_to(r, "C:\\DOOR\\$QRIX$.TPL", out + "/NEW.TPL");
         },
         0, nullptr},
        {"the e-mail board's directory, a link out", Call::called_back,
         [](DoorRun& r, const std::string& out, const std::string&) {
             link_to(r, "C:\\BBS\\MSGS\\EMAIL", out);
         },
         3, nullptr},
        {"SHORTMSG.DAT, a link out to a copy", Call::called_back,
         [](DoorRun& r, const std::string& out, const std::string&) {
             fs::copy_file(r.host("C:\\BBS\\DATA\\SHORTMSG.DAT"), out + "/SHORTMSG.DAT");
             link_to(r, "C:\\BBS\\DATA\\SHORTMSG.DAT", out + "/SHORTMSG.DAT");
         },
         19, nullptr},
        {"the data directory, a link out to a copy", Call::hangs_up,
         [](DoorRun& r, const std::string& out, const std::string&) {
             fs::copy(r.host("C:\\BBS\\DATA"), out + "/DATA");
             link_to(r, "C:\\BBS\\DATA", out + "/DATA");
         },
         4, nullptr},
        {"the data directory, a link into drive D:", Call::called_back,
         [](DoorRun& r, const std::string&, const std::string& d) {
             fs::copy(r.host("C:\\BBS\\DATA"), d + "/DATA");
             link_to(r, "C:\\BBS\\DATA", d + "/DATA");
         },
         0,
         [](const DoorRun& r, const scenario::DoorResult&) {
             const std::string notices = read_file(r.dir() / "d/DATA/SHORTMSG.DAT");
             EXPECT_EQ(notices.size(), 3u * 163) << "the two notices went to drive D:";
         }},
        {"drive C:'s directory, a link itself", Call::called_back,
         [](DoorRun& r, const std::string&, const std::string&) {
             fs::create_directory_symlink(r.dir() / "c", r.dir() / "c-link");
             r.bbs.drives['C'] = r.dir() / "c-link";
         },
         0, nullptr},
        {"the opening screens, FIFOs", Call::hangs_up,
         [](DoorRun& r, const std::string&, const std::string&) {
             for (const char* screen : {"C:\\DOOR\\QRIXOPEN.MSG", "C:\\DOOR\\QRIXOPEN.CLR"}) {
                 fs::remove(r.host(screen));
                 ASSERT_EQ(mkfifo(r.host(screen).c_str(), 0666), 0);
             }
         },
         12,
         [](const DoorRun&, const scenario::DoorResult& res) {
             EXPECT_THAT(res.transcript, HasSubstr("? (Y/N) ")) << "on past the missing screen";
         }},
    };
    const passwd* user = testing_support::ordinary_user();
    if (user == nullptr) std::printf("the runs are made as this user, not as an ordinary one\n");
    for (const Case& c : cases) {
        DoorRun run;
        run.bbs.drives['D'] = run.dir() / "d";
        testing_support::make_dirs(run.dir() / "d");
        testing_support::TempDir outside;
        testing_support::write_file(outside / "SECRET.TXT", "the host's own file\n");
        switch (c.call) {
            case Call::hangs_up: testing_support::hangs_up_at_the_first_question(run.script); break;
            case Call::pre_validated:
                run.args[2] = "124";
                testing_support::confirms_the_number(run.script);
                break;
            case Call::called_back:
                scenario::straight_to_validation(run, "555-123-4567", [] {
                    session::run.dial_number = "123-4567";
                    session::run.entered_password = "SECRET";
                    session::run.password_ok = true;
                });
                break;
        }
        run.build();
        c.plant(run, outside.path(), run.dir() / "d");
        if (user != nullptr) {
            testing_support::open_to_everyone(run.dir().path());
            testing_support::open_to_everyone(outside.path());
            run.at_power_up = [user] {
                if (setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) _exit(121);
            };
        }
        const auto before = files_below(outside.path());
        const auto r = run.run();
        EXPECT_EQ(r.signal, 0) << c.what << r.stderr_text;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n"
                                            << r.activity_log << r.error_log << r.stderr_text;
        EXPECT_EQ(files_below(outside.path()), before) << c.what << ": outside the drive map";
        if (c.check) c.check(run, r);
    }
}

}  // namespace
