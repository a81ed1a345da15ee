// Find-first and find-next: wildcards, attribute masks and the DOS error they leave.
#include <gtest/gtest.h>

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
            names.insert(rec.name);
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
    EXPECT_EQ(rec.name, "QRIX100.DAT");
    EXPECT_EQ(rec.size, 10);
    EXPECT_EQ(rec.attr & kAttrDirectory, 0);
    find_next(rec);
    EXPECT_EQ(dos_error(), kNoMoreFiles);
    find_first("C:\\DOOR\\SCREENS", kAttrDirectory, rec);
    EXPECT_EQ(rec.attr & kAttrDirectory, kAttrDirectory);
}

}  // namespace
