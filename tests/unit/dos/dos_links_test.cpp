// Host links and host entries that are no files, seen through the drive map: links inside a
// drive or into another are followed, links out of every drive are a path DOS cannot reach,
// and nothing outside the drives is read, written or made through them. Record locks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pc::dos;
using testing_support::host_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Drive C: and drive E: in directories of their own, a directory outside both with a
// file that must never change, and links of every kind in C:\LINKS.
class DosLinks : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(c_ / "BBS/STATUS.DAT", "status");
        write_file(e_ / "DATA/USER.LST", "users");
        write_file(outside_ / "SECRET.TXT", "secret");
        fs::create_directories(c_ / "LINKS");
        link(c_ / "BBS/STATUS.DAT", "C.TXT");
        link("../BBS/STATUS.DAT", "RELATIVE.TXT");
        link(e_ / "DATA/USER.LST", "E.TXT");
        link(e_ / "DATA", "EDATA");
        link(outside_ / "SECRET.TXT", "OUT.TXT");
        link(outside_.path(), "OUTDIR");
        link(c_ / "BBS/NEW.TXT", "NEWIN.TXT");
        link(outside_ / "NEW.TXT", "NEWOUT.TXT");
        link(c_ / "LINKS/LOOPB", "LOOPA");
        link(c_ / "LINKS/LOOPA", "LOOPB");
        link(c_ / "LINKS/OUT.TXT", "TOOUT.TXT");  // a link inside to a link out
        link(c_ / "NOWHERE/X.TXT", "NODIR.TXT");
        fs::create_directory_symlink(e_.path(), c_ / "ELINK");  // the directory of drive F:
        old_cwd_ = fs::current_path();
        fs::current_path(c_.path());
        pc::Settings s;
        s.drives['C'] = c_.path();
        s.drives['E'] = e_.path();
        s.drives['F'] = c_ / "ELINK";
        pc::boot(s);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        EXPECT_EQ(outside(), (std::map<std::string, std::string>{{"SECRET.TXT", "secret"}}))
            << "nothing outside the drives changed";
    }

    void link(const std::string& target, const std::string& name) {
        fs::create_symlink(target, c_ / ("LINKS/" + name));
    }
    std::map<std::string, std::string> outside() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(outside_.path()))
            files[e.path().filename()] = read_file(e.path());
        return files;
    }

    TempDir c_, e_, outside_;
    fs::path old_cwd_;
};

TEST_F(DosLinks, ResolveFollowsLinksOnlyIntoMappedDrives) {
    const struct {
        const char* dos;
        int error;
        std::string host;  // where it leads
        bool exists;
    } cases[] = {
        {"C:\\LINKS\\C.TXT", kOk, c_ / "BBS/STATUS.DAT", true},
        {"C:\\LINKS\\relative.txt", kOk, c_ / "BBS/STATUS.DAT", true},
        {"C:\\LINKS\\E.TXT", kOk, e_ / "DATA/USER.LST", true},  // into another drive
        {"C:\\LINKS\\EDATA\\USER.LST", kOk, e_ / "DATA/USER.LST", true},
        {"F:\\DATA\\USER.LST", kOk, e_ / "DATA/USER.LST", true},   // a drive that is a link
        {"C:\\LINKS\\NEWIN.TXT", kOk, c_ / "BBS/NEW.TXT", false},  // where a create puts it
        {"C:\\LINKS\\OUT.TXT", kPathNotFound, "", false},
        {"C:\\LINKS\\OUTDIR\\SECRET.TXT", kPathNotFound, "", false},
        {"C:\\LINKS\\OUTDIR", kPathNotFound, "", false},
        {"C:\\LINKS\\NEWOUT.TXT", kPathNotFound, "", false},
        {"C:\\LINKS\\TOOUT.TXT", kPathNotFound, "", false},
        {"C:\\LINKS\\LOOPA", kPathNotFound, "", false},
        {"C:\\LINKS\\NODIR.TXT", kPathNotFound, "", false},
    };
    for (const auto& c : cases) {
        for (const PathFor use : {PathFor::lookup, PathFor::create}) {
            const HostPath p = resolve(c.dos, use);
            EXPECT_EQ(p.error, c.error) << c.dos;
            if (c.error != kOk) continue;
            EXPECT_EQ(p.path, c.host) << c.dos;
            EXPECT_EQ(p.exists, c.exists) << c.dos;
        }
    }
    EXPECT_EQ(resolve("C:\\LINKS\\OUT.TXT").entry, c_ / "LINKS/OUT.TXT")
        << "the entry itself is still named";
}

TEST_F(DosLinks, NoOperationReachesOutsideTheDrivesThroughALink) {
    for (const char* name : {"C:\\LINKS\\OUT.TXT", "C:\\LINKS\\TOOUT.TXT", "C:\\LINKS\\NEWOUT.TXT",
                             "C:\\LINKS\\OUTDIR\\SECRET.TXT"}) {
        TextFile t;
        t.assign(name);
        EXPECT_EQ(t.reset(), kPathNotFound) << name;
        EXPECT_EQ(t.append(), kPathNotFound) << name;
        EXPECT_EQ(t.rewrite(), kPathNotFound) << name;
        EXPECT_EQ(t.create_new(), kPathNotFound) << name;
        RecordFile r(1);
        r.assign(name);
        EXPECT_EQ(r.reset(), kPathNotFound) << name;
        EXPECT_EQ(r.rewrite(), kPathNotFound) << name;
        EXPECT_EQ(r.create_new(), kPathNotFound) << name;
        EXPECT_EQ(write_access(name), kPathNotFound) << name;
    }
    SearchRec found;
    find_first("C:\\LINKS\\*.*", kAttrAny, found);
    std::vector<std::string> names;
    for (; dos_error() == kOk; find_next(found)) names.push_back(found.name());
    EXPECT_EQ(names, (std::vector<std::string>{"C.TXT", "E.TXT", "EDATA", "RELATIVE.TXT"}))
        << "a listing shows what DOS can reach";
    EXPECT_EQ(
        unreachable_links("C:\\LINKS"),
        (std::vector<std::string>{"C:\\LINKS\\LOOPA", "C:\\LINKS\\LOOPB", "C:\\LINKS\\NEWOUT.TXT",
                                  "C:\\LINKS\\NODIR.TXT", "C:\\LINKS\\OUT.TXT", "C:\\LINKS\\OUTDIR",
                                  "C:\\LINKS\\TOOUT.TXT"}));
}

TEST_F(DosLinks, LinksInsideTheDrivesWorkAndEraseTakesTheLinkItself) {
    TextFile t;
    t.assign("C:\\LINKS\\NEWIN.TXT");
    ASSERT_EQ(t.create_new(), kOk) << "a dangling link inside makes its target";
    ASSERT_EQ(t.write_line("new"), kOk);
    t.close();
    EXPECT_EQ(read_file(c_ / "BBS/NEW.TXT"), "new\r\n");
    t.assign("C:\\LINKS\\E.TXT");
    ASSERT_EQ(t.append(), kOk);
    ASSERT_EQ(t.write_line(" more"), kOk);
    t.close();
    EXPECT_EQ(read_file(e_ / "DATA/USER.LST"), "users more\r\n");
    ASSERT_EQ(erase_file("C:\\LINKS\\E.TXT"), kOk);
    EXPECT_FALSE(fs::is_symlink(c_ / "LINKS/E.TXT"));
    EXPECT_EQ(read_file(e_ / "DATA/USER.LST"), "users more\r\n") << "the link went, not its file";
    EXPECT_EQ(current_directory(), "C:\\");
    fs::current_path(e_ / "DATA");
    EXPECT_EQ(current_directory(), "E:\\DATA");
}

TEST_F(DosLinks, AWorkFileOrAnErasedNameGoesWithoutFollowingALink) {
    for (const char* name : {"OUT.TXT", "NEWOUT.TXT", "C.TXT", "LOOPA", "MISSING.TXT"}) {
        TextFile t;
        t.assign(std::string("C:\\LINKS\\") + name);
        ASSERT_EQ(t.rewrite_new(), kOk) << name;
        ASSERT_EQ(t.write_line("work"), kOk) << name;
        t.close();
        const fs::path host = c_ / ("LINKS/" + std::string(name));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(host))) << name << ": a file of its own";
        EXPECT_EQ(read_file(host), "work\r\n") << name;
    }
    EXPECT_EQ(read_file(c_ / "BBS/STATUS.DAT"), "status") << "the linked file stays as it was";
    for (const char* name : {"TOOUT.TXT", "NEWOUT.TXT", "LOOPB", "NODIR.TXT"}) {
        EXPECT_EQ(erase_file(std::string("C:\\LINKS\\") + name), kOk) << name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(c_ / ("LINKS/" + std::string(name))))) << name;
    }
    EXPECT_EQ(erase_file("C:\\LINKS\\OUTDIR\\SECRET.TXT"), kPathNotFound)
        << "a file reached through a link out is not reached";
    fs::create_directory(c_ / "LINKS/ADIR");
    TextFile t;
    t.assign("C:\\LINKS\\ADIR");
    EXPECT_EQ(t.rewrite_new(), kAccessDenied);
}

TEST_F(DosLinks, DevicesFifosAndSocketsAreNoFilesToDos) {
    ASSERT_EQ(mkfifo((c_ / "BBS/SCREEN.MSG").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", c_ / "BBS/ZERO.MSG");
    pc::Settings s;
    s.drives['C'] = c_.path();
    s.drives['D'] = "/dev";  // so that the link to /dev/zero stays on a drive
    pc::boot(s);
    for (const char* name : {"C:\\BBS\\SCREEN.MSG", "C:\\BBS\\ZERO.MSG", "D:\\NULL"}) {
        TextFile t;
        t.assign(name);
        EXPECT_EQ(t.reset(), kFileNotFound) << name << ": refused like a missing file, at once";
        EXPECT_EQ(t.append(), kFileNotFound) << name;
        EXPECT_EQ(t.rewrite(), kAccessDenied) << name << ": in the way of a create";
        RecordFile r(1);
        r.assign(name);
        EXPECT_EQ(r.reset(), kFileNotFound) << name;
        SearchRec found;
        find_first(name, kAttrAny, found);
        EXPECT_EQ(dos_error(), kFileNotFound) << name << ": not found either";
    }
    SearchRec found;
    find_first("C:\\BBS\\*.MSG", kAttrAny, found);
    EXPECT_EQ(dos_error(), kNoMoreFiles) << found.name() << ": a listing shows none of them";
}

TEST_F(DosLinks, RecordLocksHoldAgainstEveryOtherOpenUntilUnlockedOrClosed) {
    write_file(c_ / "BBS/NOTICES.DAT", std::string(10, 'n'));
    RecordFile a(1), b(1);
    a.assign("C:\\BBS\\NOTICES.DAT");
    b.assign("C:\\BBS\\NOTICES.DAT");
    ASSERT_EQ(a.reset(), kOk);
    ASSERT_EQ(b.reset(), kOk);
    EXPECT_EQ(a.lock(10, 5), kOk) << "beyond the end too";
    EXPECT_EQ(b.lock(12, 1), kLockViolation);
    EXPECT_EQ(b.lock(0, 10), kOk) << "the region before it is free";
    EXPECT_EQ(a.lock(9, 1), kLockViolation);
    EXPECT_EQ(a.unlock(10, 5), kOk);
    EXPECT_EQ(b.lock(12, 1), kOk);
    b.close();
    EXPECT_EQ(a.lock(0, 15), kOk) << "closing let go of b's locks";
    EXPECT_EQ(a.lock(-1, 1), kInvalidAccessCode);
    RecordFile closed(1);
    EXPECT_EQ(closed.lock(0, 1), kInvalidHandle);
}

TEST_F(DosLinks, StillNamedTellsWhetherTheNameLeadsToTheOpenFile) {
    write_file(c_ / "BBS/BUSY.BSY", "x");
    RecordFile f(1);
    f.assign("C:\\BBS\\BUSY.BSY");
    ASSERT_EQ(f.reset(), kOk);
    EXPECT_TRUE(f.still_named());
    ASSERT_EQ(erase_file("C:\\BBS\\BUSY.BSY"), kOk);
    EXPECT_FALSE(f.still_named()) << "removed";
    write_file(c_ / "BBS/BUSY.BSY", "y");
    EXPECT_FALSE(f.still_named()) << "another file under the name";
}

}  // namespace
