// Drives, DOS paths and case-insensitive lookup on the host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/dos/drive_c_rig.h"

namespace {

using namespace pc::dos;
using testing_support::TempDir;
using testing_support::write_file;

class DosPaths : public dos_rig::OnDriveC {
protected:
    void SetUp() override {
        write_file(dir_ / "bbs/Data/USER.LST", "u");
        write_file(dir_ / "bbs/Status.Dat", "s");
        write_file(dir_ / "door/QRIX100.DAT", "q");
        write_file(dir_ / "door/LONGDIRE/F.TXT", "f");
        write_file(dir_ / "other/x.txt", "x");
        pc::Settings s = drive_c();
        s.drives['D'] = dir_ / "other";
        boot_in(s, "door");
    }
};

TEST_F(DosPaths, CurrentDirectoryComesFromTheHostThroughTheDriveMap) {
    EXPECT_EQ(current_directory(), "C:\\door");
    std::filesystem::current_path(dir_.path());
    EXPECT_EQ(current_directory(), "C:\\");
    std::filesystem::current_path(dir_ / "other");
    EXPECT_EQ(current_directory(), "D:\\") << "the deepest drive holding the directory wins";
}

TEST_F(DosPaths, FullPathNormalisesAsDosDoes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"QRIX100.DAT", "C:\\door\\QRIX100.DAT"},
        {"C:\\BBS\\\\STATUS.DAT", "C:\\BBS\\STATUS.DAT"},
        {"\\bbs\\data\\", "C:\\bbs\\data"},
        {"..\\BBS\\.\\x", "C:\\BBS\\x"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"C:\\BBS/DATA\\X", "C:\\BBS/DATA\\X"},  // a slash is no separator
        {"D:FILE", "D:\\FILE"},
    };
    for (const Case& c : cases) EXPECT_EQ(full_path(c.in), c.out) << c.in;
}

TEST_F(DosPaths, ResolveLooksUpEachComponentWithoutRegardToCase) {
    struct Case {
        const char* dos;
        std::string host;
        int error;
        bool exists;
    } cases[] = {
        {"C:\\BBS\\DATA\\user.lst", dir_ / "bbs/Data/USER.LST", kOk, true},
        {"C:\\bbs\\STATUS.DAT", dir_ / "bbs/Status.Dat", kOk, true},
        {"c:\\BbS\\\\data\\\\User.Lst", dir_ / "bbs/Data/USER.LST", kOk, true},
        {"qrix100.dat", dir_ / "door/QRIX100.DAT", kOk, true},
        {"C:\\BBS\\New.File", dir_ / "bbs/New.Fil", kOk, false},  // where a create puts it
        {"C:\\NOPE\\USER.LST", "", kPathNotFound, false},
        {"C:\\bbs\\Status.Dat\\x", "", kPathNotFound, false},
        {"E:\\X", "", kPathNotFound, false},
        {"D:\\X.TXT", dir_ / "other/x.txt", kOk, true},
        {"C:\\DOOR\\LONGDIRECTORY\\F.TXT", dir_ / "door/LONGDIRE/F.TXT", kOk, true},
        {"c:/bbs/Status.Dat", "", kFileNotFound, false},  // one component "/bbs/Status.Dat"
        {"C:\\BBS/DATA\\USER.LST", "", kPathNotFound, false},
        {"C:\\BBS\\A.B.C", "", kFileNotFound, false},  // no 8.3 form, not on the host
    };
    for (const Case& c : cases) {
        const HostPath p = resolve(c.dos);
        EXPECT_EQ(p.error, c.error) << c.dos;
        EXPECT_EQ(p.exists, c.exists) << c.dos;
        if (c.error == kOk) {
            EXPECT_EQ(p.path, c.host) << c.dos;
        }
    }
}

TEST_F(DosPaths, HostPathsReadBackAsDosPaths) {
    EXPECT_EQ(dos_path_of_host(dir_ / "bbs/Data"), "C:\\bbs\\Data");
    EXPECT_EQ(dos_path_of_host(dir_ / "other/x.txt"), "D:\\x.txt");
    EXPECT_EQ(dos_path_of_host("/nowhere/at/all"), "");
}

TEST_F(DosPaths, PathIsSeenAsADosPath) {
    const std::string old = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir_.path() + "/bin:/usr/bin::" + dir_.path() + "/other").c_str(), 1);
    EXPECT_EQ(get_env("PATH"), "C:\\bin;D:\\");
    EXPECT_EQ(get_env("path"), "C:\\bin;D:\\");
    setenv("PATH", old.c_str(), 1);
}

TEST_F(DosPaths, EraseAndRename) {
    EXPECT_EQ(rename_file("C:\\OTHER\\X.TXT", "C:\\other\\y.txt"), kOk);
    EXPECT_TRUE(testing_support::host_exists(dir_ / "other/y.txt"));
    EXPECT_EQ(rename_file("C:\\OTHER\\X.TXT", "C:\\other\\z.txt"), kFileNotFound);
    write_file(dir_ / "other/z.txt", "z");
    EXPECT_EQ(rename_file("C:\\OTHER\\Y.TXT", "C:\\other\\Z.TXT"), kAccessDenied)
        << "DOS does not rename onto an existing name";
    EXPECT_EQ(erase_file("C:\\OTHER\\Y.TXT"), kOk);
    EXPECT_FALSE(testing_support::host_exists(dir_ / "other/y.txt"));
    EXPECT_EQ(erase_file("C:\\OTHER\\Y.TXT"), kFileNotFound);
    EXPECT_EQ(erase_file("C:\\MISSING\\Y.TXT"), kPathNotFound);
    EXPECT_EQ(erase_file("C:\\OTHER"), kAccessDenied);
}

TEST_F(DosPaths, ReplaceFileTakesTheOtherFilesPlaceOrSaysWhyNot) {
    write_file(dir_ / "bbs/TRASH.NEW", "new list");
    write_file(dir_ / "bbs/TRASH.LST", "old list");
    EXPECT_EQ(rename_file("C:\\BBS\\TRASH.NEW", "C:\\BBS\\TRASH.LST"), kAccessDenied)
        << "a rename still refuses an existing name";
    ASSERT_EQ(replace_file("C:\\BBS\\TRASH.NEW", "C:\\BBS\\TRASH.LST"), kOk);
    EXPECT_EQ(testing_support::read_file(dir_ / "bbs/TRASH.LST"), "new list");
    EXPECT_FALSE(testing_support::host_exists(dir_ / "bbs/TRASH.NEW"));

    // A missing target is a plain move to the new name's 8.3 form.
    write_file(dir_ / "bbs/TRASH.NEW", "newer");
    ASSERT_EQ(replace_file("C:\\BBS\\TRASH.NEW", "C:\\BBS\\TRASHCANLIST.TXT"), kOk);
    EXPECT_EQ(testing_support::read_file(dir_ / "bbs/TRASHCAN.TXT"), "newer");
    // A long target name reaches that file again.
    write_file(dir_ / "bbs/TRASH.NEW", "newest");
    ASSERT_EQ(replace_file("C:\\BBS\\TRASH.NEW", "C:\\BBS\\TRASHCANLIST.TXT"), kOk);
    EXPECT_EQ(testing_support::read_file(dir_ / "bbs/TRASHCAN.TXT"), "newest");

    write_file(dir_ / "bbs/TRASH.NEW", "x");
    struct Case {
        const char* from;
        const char* to;
        int error;
    } cases[] = {
        {"C:\\BBS\\MISSING.NEW", "C:\\BBS\\TRASH.LST", kFileNotFound},
        {"C:\\NODIR\\TRASH.NEW", "C:\\BBS\\TRASH.LST", kPathNotFound},
        {"C:\\BBS\\TRASH.NEW", "C:\\NODIR\\TRASH.LST", kPathNotFound},
        {"C:\\BBS\\TRASH.NEW", "C:\\BB|S\\TRASH.LST", kPathNotFound},
        {"C:\\BBS\\TRASH.NEW", "C:\\BBS\\DATA", kAccessDenied},  // a directory in the way
        {"C:\\BBS\\DATA", "C:\\BBS\\TRASH.LST", kAccessDenied},  // not a file
        {"C:\\BBS\\TRASH.NEW", "C:\\BBS\\TRASH+.LST", kAccessDenied},
        {"C:\\BBS\\TRASH+.NEW", "C:\\BBS\\TRASH.LST", kFileNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replace_file(c.from, c.to), c.error) << c.from << " -> " << c.to;
    EXPECT_EQ(testing_support::read_file(dir_ / "bbs/TRASH.LST"), "new list")
        << "no failed replace touched the target";
    EXPECT_EQ(testing_support::read_file(dir_ / "bbs/Data/USER.LST"), "u");
}

TEST_F(DosPaths, ReplaceFileLeavesNoMomentWithoutTheTarget) {
    const std::string target = dir_ / "bbs/TRASH.LST";
    write_file(target, "0");
    std::atomic<int> missing = 0;
    // Looks for the list until the replacing is over (or the test ends, whatever it saw).
    std::jthread watcher([&](std::stop_token replacing_over) {
        while (!replacing_over.stop_requested()) {
            struct stat st {};
            if (lstat(target.c_str(), &st) != 0) ++missing;
        }
    });
    for (int i = 1; i <= 500; ++i) {
        write_file(dir_ / "bbs/TRASH.NEW", std::to_string(i));
        const int r = replace_file("C:\\BBS\\TRASH.NEW", "C:\\BBS\\TRASH.LST");
        if (r != kOk) {
            ADD_FAILURE() << "replace " << i << " gave " << r;
            break;
        }
    }
    watcher.request_stop();
    watcher.join();
    EXPECT_EQ(missing, 0) << "the list was missing while it was replaced";
    EXPECT_EQ(testing_support::read_file(target), "500");
}

}  // namespace
