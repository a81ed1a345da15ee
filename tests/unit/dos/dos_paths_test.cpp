// Drives, DOS paths and case-insensitive lookup on the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pc::dos;
using testing_support::TempDir;
using testing_support::write_file;

class DosPaths : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        write_file(dir_ / "bbs/Data/USER.LST", "u");
        write_file(dir_ / "bbs/Status.Dat", "s");
        write_file(dir_ / "door/QRIX100.DAT", "q");
        write_file(dir_ / "other/x.txt", "x");
        pc::Settings s;
        s.drives['C'] = dir_.path();
        s.drives['D'] = dir_ / "other";
        std::filesystem::current_path(dir_ / "door");
        pc::boot(s);
    }
    void TearDown() override { std::filesystem::current_path(old_cwd_); }

    TempDir dir_;
    std::filesystem::path old_cwd_;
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
        {"c:/bbs/data", "C:\\bbs\\data"},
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
        {"C:\\BBS\\New.File", dir_ / "bbs/New.File", kOk, false},
        {"C:\\NOPE\\USER.LST", "", kPathNotFound, false},
        {"C:\\bbs\\Status.Dat\\x", "", kPathNotFound, false},
        {"E:\\X", "", kPathNotFound, false},
        {"D:\\X.TXT", dir_ / "other/x.txt", kOk, true},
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

}  // namespace
