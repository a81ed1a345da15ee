// Find-first and find-next: wildcards, attribute masks and the DOS error they leave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/dos/drive_c_rig.h"

namespace {

using namespace pc::dos;
using testing_support::TempDir;
using testing_support::write_file;

TEST(DosWildcards, NameAndExtensionMatchApart) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "QUORIX10.LOG", true},
        {"*.*", "README", true},
        {"*.LOG", "quorix10.log", true},
        {"*.LOG", "QUORIX10.LOX", false},
        {"*", "README", true},
        {"*", "QUORIX10.LOG", false},
        {"QUORIX??.LOG", "QUORIX10.LOG", true},
        {"QUORIX??.LOG", "QUORIX1.LOG", true},  // a trailing ? may take nothing
        {"QUORIX?.LOG", "QUORIX10.LOG", false},
        {"Q*X.LOG", "QUORIX.LOG", true},  // * takes the rest of the name part
        {"Q*X.LOG", "QUORIX.LOX", false},
        {"?.?", "A.B", true},
        {"?.?", "AB.B", false},
        {"STATUS.DAT", "Status.dat", true},
        {"STATUS.DAT", "STATUS.DA", false},
        {"*.", "README", true},
        {"*.", "README.TXT", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

class DosFind : public dos_rig::OnDriveC {
protected:
    void SetUp() override {
        write_file(dir_ / "door/QRIX100.DAT", "0123456789");
        write_file(dir_ / "door/QrixFon.lst", "x");
        write_file(dir_ / "door/NOTES", "x");
        std::filesystem::create_directories(dir_ / "door/SCREENS");
        boot_in(drive_c());
    }

    std::set<std::string> all(const char* path, std::uint8_t attr) {
        std::set<std::string> names;
        SearchRec rec;
        find_first(path, attr, rec);
        while (dos_error() == kOk) {
            names.insert(rec.name());
            find_next(rec);
        }
        EXPECT_EQ(dos_error(), kNoMoreFiles);
        return names;
    }
};

TEST_F(DosFind, MasksDecideWhetherDirectoriesMatch) {
    using Names = std::set<std::string>;
    EXPECT_EQ(all("C:\\DOOR\\*.*", 0), (Names{"NOTES", "QRIX100.DAT", "QrixFon.lst"}));
    EXPECT_EQ(all("C:\\DOOR\\*.*", kAttrAny),
              (Names{"NOTES", "QRIX100.DAT", "QrixFon.lst", "SCREENS"}));
    EXPECT_EQ(all("C:\\DOOR\\*.*", kAttrDirectory),
              (Names{"NOTES", "QRIX100.DAT", "QrixFon.lst", "SCREENS"}));
    EXPECT_EQ(all("C:\\DOOR\\*.LST", kAttrAny), (Names{"QrixFon.lst"}));
}

TEST_F(DosFind, LeavesTheDosErrorAsDosLeftIt) {
    struct Case {
        const char* path;
        std::uint8_t attr;
        int error;
    } cases[] = {
        {"C:\\DOOR\\QRIX100.DAT", kAttrAny, kOk},
        {"c:\\door\\qrixfon.LST", 0, kOk},
        {"C:\\DOOR\\MISSING.DAT", kAttrAny, kFileNotFound},
        {"C:\\DOOR\\*.XYZ", kAttrAny, kNoMoreFiles},
        {"C:\\NODIR\\QRIX100.DAT", kAttrAny, kPathNotFound},
        {"C:\\NODIR\\*.*", kAttrAny, kPathNotFound},
        {"C:\\DOOR\\SCREENS", kAttrAny, kOk},
        {"C:\\DOOR\\SCREENS", 0, kFileNotFound},
        {"C:\\DOOR\\QRIX100.DAT\\X", kAttrAny, kPathNotFound},
    };
    for (const Case& c : cases) {
        SearchRec rec;
        set_dos_error(99);
        find_first(c.path, c.attr, rec);
        EXPECT_EQ(dos_error(), c.error) << c.path;
    }
}

TEST_F(DosFind, ReportsNameSizeAndAttributes) {
    SearchRec rec;
    find_first("c:\\door\\qrix100.dat", kAttrAny, rec);
    ASSERT_EQ(dos_error(), kOk);
    EXPECT_EQ(rec.name(), "QRIX100.DAT");
    EXPECT_EQ(rec.size(), 10);
    EXPECT_EQ(rec.attr() & kAttrDirectory, 0);
    find_next(rec);
    EXPECT_EQ(dos_error(), kNoMoreFiles);
    find_first("C:\\DOOR\\SCREENS", kAttrDirectory, rec);
    EXPECT_EQ(rec.attr() & kAttrDirectory, kAttrDirectory);
}

// The size and the time are the file's when the program reads them (they are looked up then,
// not when the search passes the name), the time in DOS's packed form of local time, and DOS's
// first day for a file older than DOS's dates.
TEST_F(DosFind, SizeAndTimeAreTheFilesWhenTheProgramReadsThem) {
    const auto local_time = [](int year, int month, int day, int hour, int minute, int second) {
        tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        t.tm_isdst = -1;
        return mktime(&t);
    };
    const struct {
        time_t mtime;
        std::uint32_t packed;
    } cases[] = {
        {local_time(2024, 3, 5, 14, 30, 21),
         ((44u << 9 | 3u << 5 | 5u) << 16) | (14u << 11 | 30u << 5 | 10u)},
        {local_time(1979, 12, 31, 23, 0, 0), (1u << 5 | 1u) << 16},
    };
    for (const auto& c : cases) {
        SearchRec rec;
        find_first("C:\\DOOR\\QRIX*.DAT", 0, rec);
        ASSERT_EQ(dos_error(), kOk);
        write_file(dir_ / "door/QRIX100.DAT", std::string(20, 'x'));
        const timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "door/QRIX100.DAT").c_str(), times, 0), 0);
        EXPECT_EQ(rec.size(), 20);
        EXPECT_EQ(rec.time(), c.packed) << std::hex << rec.time();
        EXPECT_EQ(rec.attr() & (kAttrDirectory | kAttrArchive), kAttrArchive);
    }
}

}  // namespace
