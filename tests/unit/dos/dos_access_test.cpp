// The access checks: what an open, a write or a create would meet on a DOS path, found by
// looking, with the cause in words; and that they look as the program's effective user, the
// one its opens are checked for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/child_process.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/dos/drive_c_rig.h"

namespace {

using namespace pc::dos;
using testing_support::TempDir;
using testing_support::write_file;

class DosAccess : public dos_rig::OnDriveC {
protected:
    void SetUp() override {
        write_file(dir_ / "BBS/STATUS.DAT", "x");
        write_file(dir_ / "BBS/MyBulletinBoard/USER.LST", "x");
        write_file(dir_ / "BBS/DATA", "a file where a directory belongs");
        std::filesystem::create_directories(dir_ / "BBS/VALIDATE.DAT");
        boot_in(drive_c());
    }
};

TEST_F(DosAccess, AnOpenThatWouldFailGivesItsErrorAndItsCause) {
    const struct {
        const char* path;
        int error;
        const char* cause;
    } cases[] = {
        {"C:\\BBS\\STATUS.DAT", kOk, ""},
        // Found whole: a longer name the host has is the host's.
        {"C:\\BBS\\MyBulletinBoard\\USER.LST", kOk, ""},
        {"C:\\BBS\\NOTHERE.DAT", kFileNotFound, ""},
        {"C:\\BBS\\NOTICES.DATA", kFileNotFound,
         "\"NOTICES.DATA\" is longer than a DOS name (8.3); neither it nor \"NOTICES.DAT\" is "
         "there"},
        {"C:\\NOBBS\\STATUS.DAT", kPathNotFound, "the directory C:\\NOBBS is not there"},
        {"C:\\BULLETINBOARD\\STATUS.DAT", kPathNotFound,
         "the directory C:\\BULLETINBOARD is not there: \"BULLETINBOARD\" is longer than a DOS "
         "name (8.3); neither it nor \"BULLETIN\" is there"},
        {"C:\\BBS\\DATA\\USER.LST", kPathNotFound, "C:\\BBS\\DATA is a file, not a directory"},
        {"/srv/bbs\\STATUS.DAT", kPathNotFound,
         "not a DOS path: \"/srv/bbs\" has forward slashes (a DOS path is a drive letter, a "
         "colon and backslashes, as C:\\BBS\\DATA)"},
        {"C:\\BBS/STATUS.DAT", kFileNotFound,
         "not a DOS path: \"BBS/STATUS.DAT\" has forward slashes (a DOS path is a drive letter, "
         "a colon and backslashes, as C:\\BBS\\DATA)"},
        {"C:\\BBS\\A+B.DAT", kFileNotFound,
         "not a DOS name: \"A+B.DAT\" holds a character DOS forbids"},
        {"D:\\BBS\\STATUS.DAT", kPathNotFound,
         "drive D: has no host directory (QUORIX_DRIVE_D is not set)"},
        {"C:\\BBS\\VALIDATE.DAT", kAccessDenied, "a directory is in its place"},
    };
    for (const auto& c : cases) {
        std::string cause = "untouched";
        EXPECT_EQ(open_access(c.path, kOpenReadWrite, &cause), c.error) << c.path;
        EXPECT_EQ(cause, c.cause) << c.path;
    }
}

TEST_F(DosAccess, AWriteOrACreateLooksAtTheDirectoryOfANewFile) {
    std::string cause;
    EXPECT_EQ(write_access("C:\\BBS\\NEW.LOG", &cause), kOk);
    EXPECT_EQ(cause, "");
    EXPECT_EQ(write_access("C:\\NOBBS\\NEW.LOG", &cause), kPathNotFound);
    EXPECT_EQ(cause, "the directory C:\\NOBBS is not there");
    EXPECT_EQ(write_access("C:\\BBS\\VALIDATE.DAT", &cause), kAccessDenied);
    EXPECT_EQ(cause, "a directory is in its place");
    EXPECT_EQ(create_access("C:\\BBS", &cause), kOk);
    EXPECT_EQ(create_access("C:\\BBS\\DATA", &cause), kPathNotFound);
    EXPECT_EQ(cause, "C:\\BBS\\DATA is a file, not a directory");
    EXPECT_EQ(create_access("C:\\NOBBS", &cause), kPathNotFound);
    EXPECT_EQ(cause, "the directory C:\\NOBBS is not there");
    EXPECT_EQ(failed_file(kPathNotFound), "C:\\NOBBS") << "a fatal end on it names it";
}

// The door opens its files as its effective user: a check by the real user's rights
// (access(2)) would pass a file the door's open is refused. Here the real user is root and
// the effective one an ordinary user.
TEST_F(DosAccess, TheChecksAreTheEffectiveUsers) {
    const passwd* user = testing_support::ordinary_user();
    if (user == nullptr) GTEST_SKIP() << testing_support::why_no_ordinary_user();
    testing_support::open_to_everyone(dir_.path());
    chmod((dir_ / "BBS/STATUS.DAT").c_str(), 0644);
    chmod((dir_ / "BBS").c_str(), 0755);
    const auto r = testing_support::run_in_child([&] {
        if (setresgid(user->pw_gid, user->pw_gid, 0) != 0 || setresuid(0, user->pw_uid, 0) != 0)
            _exit(121);
        std::string cause;
        const int open = open_access("C:\\BBS\\STATUS.DAT", kOpenReadWrite, &cause);
        const int read = open_access("C:\\BBS\\STATUS.DAT", kOpenRead);
        std::string make;
        const int create = write_access("C:\\BBS\\NEW.LOG", &make);
        const bool real_user_may = access((dir_ / "BBS/STATUS.DAT").c_str(), W_OK) == 0;
        std::printf("%d %d %d %d\n%s\n%s\n", open, read, create, real_user_may, cause.c_str(),
                    make.c_str());
    });
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string who = std::string("the running user ") + user->pw_name;
    EXPECT_EQ(r.out, "5 0 5 1\n" + who +
                         " may not write it (owner root, group root, mode 0644)\nnot there, and " +
                         who +
                         " may not make files in C:\\BBS (owner root, group root, mode "
                         "0755)\n");
}

}  // namespace
