// DOS names as DOS takes them: refused characters with DOS's error numbers, the 8.3 form
// of a created file, and lookups that reach it again by the long name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pc::dos;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Every file and directory below `root`, as paths relative to it.
std::set<std::string> host_tree(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        out.insert(std::filesystem::relative(e.path(), root).string());
    return out;
}

// Drive C: is a fresh directory holding the directory DOOR; it is also the current one.
class DosNames : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        boot_in(dir_->path());
    }
    void TearDown() override { std::filesystem::current_path(old_cwd_); }

    void boot_in(const std::string& root) {
        testing_support::make_dirs(root + "/DOOR");
        pc::Settings s;
        s.drives['C'] = root;
        std::filesystem::current_path(root);
        pc::boot(s);
    }
    // A fresh drive C: for the next case.
    void fresh_drive() {
        std::filesystem::current_path(old_cwd_);
        dir_ = std::make_unique<TempDir>();
        boot_in(dir_->path());
    }
    std::string root() const { return dir_->path(); }

    std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
    std::filesystem::path old_cwd_;
};

// What each service gives for one name, on a drive where the name is created first.
struct NameCase {
    std::string name;
    int create, open, append, find, rename_from, erase, rename_to;
    std::string host;  // the host file a create made, below C:'s directory
};

// A name DOS refuses in the last component: 5 to a create or a rename onto it, else 2.
NameCase refused_file(std::string name) { return {std::move(name), 5, 2, 2, 2, 2, 2, 5, ""}; }
// A directory on the way that DOS refuses or that is missing: 3 to every service.
NameCase refused_directory(std::string name) { return {std::move(name), 3, 3, 3, 3, 3, 3, 3, ""}; }
NameCase taken(std::string name, std::string host) {
    return {std::move(name), 0, 0, 0, 0, 0, 0, 0, std::move(host)};
}

TEST_F(DosNames, EachServiceGivesTheErrorDosGivesForAName) {
    // Names a damaged configuration file produced: long, with control characters.
    std::string damaged = "C:\\";
    for (int i = 0; i < 200; ++i) damaged += static_cast<char>("Q\x07u\n\xE1 "[i % 6]);
    std::vector<NameCase> cases = {
        taken("C:\\NOTES.TXT", "NOTES.TXT"),
        taken("C:\\QuorixActivity.log", "QuorixAc.log"),
        taken("QUORIXACTIVITY.LOG", "QUORIXAC.LOG"),
        taken("door\\quorixactivity.log", "DOOR/quorixac.log"),
        taken("C:\\ABCDEFGHIJK", "ABCDEFGH"),
        taken("C:\\A.LONGEXT", "A.LON"),
        taken("C:\\README.", "README"),
        taken("C:\\DOOR\\\x82T\x82 #1.$$$", "DOOR/\x82T\x82 #1.$$$"),
        refused_file(damaged),
        refused_file("C:\\A\001B.TXT"),
        refused_file(std::string("C:\\NUL\0.TXT", 11)),
        refused_file("C:\\LINE\nFEED.LOG"),
        refused_file("C:\\DOOR/X.TXT"),
        refused_file("C:/DOOR/X.TXT"),  // C: then the one name "/DOOR/X.TXT"
        refused_file("C:\\A.B.C"),      // a second dot: DOS has no such name
        refused_file("C:\\.LOG"),       // no name before the extension
        refused_file("C:\\..."),
        {"C:\\*.TXT", 5, 2, 2, kNoMoreFiles, 2, 2, 5, ""},  // a pattern only for a search
        {"C:\\DOOR\\NOTE?.TXT", 5, 2, 2, kNoMoreFiles, 2, 2, 5, ""},
        refused_directory("C:\\NODIR\\X.TXT"),
        refused_directory("C:\\DO/OR\\X.TXT"),
        refused_directory("C:\\DOOR?\\X.TXT"),
        refused_directory("C:\\D*\\X.TXT"),
        refused_directory("C:\\DO\tOR\\X.TXT"),
    };
    for (const char c : std::string("\"+,/:;<=>[]|")) {
        cases.push_back(refused_file(std::string("C:\\A") + c + "B.TXT"));
        cases.push_back(refused_directory(std::string("C:\\A") + c + "B\\X.TXT"));
    }

    for (const NameCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        fresh_drive();
        const std::set<std::string> before = host_tree(root());

        TextFile t;
        t.assign(c.name);
        EXPECT_EQ(t.rewrite(), c.create);
        t.write_line("first");
        t.close();
        std::set<std::string> made = host_tree(root());
        for (const std::string& n : before) made.erase(n);
        EXPECT_EQ(made, c.host.empty() ? std::set<std::string>{} : std::set{c.host});

        EXPECT_EQ(t.reset(), c.open);
        t.close();
        EXPECT_EQ(t.append(), c.append);
        t.write_line("second");
        t.close();
        if (!c.host.empty()) {
            EXPECT_EQ(read_file(root() + "/" + c.host), "first\r\nsecond\r\n");
        }
        SearchRec rec;
        find_first(c.name, kAttrAny, rec);
        EXPECT_EQ(dos_error(), c.find);
        if (c.find == kOk) {
            EXPECT_EQ(rec.name(), std::filesystem::path(c.host).filename().string());
        }

        EXPECT_EQ(rename_file(c.name, "C:\\MOVED.TXT"), c.rename_from);
        if (c.rename_from == kOk) {
            ASSERT_EQ(rename_file("C:\\MOVED.TXT", c.name), kOk) << "and back again";
        }
        EXPECT_EQ(erase_file(c.name), c.erase);
        EXPECT_EQ(host_tree(root()), before) << "erased, or never made";

        write_file(root() + "/SPARE.TXT", "spare");
        EXPECT_EQ(rename_file("C:\\SPARE.TXT", c.name), c.rename_to);
        if (!c.host.empty()) {
            EXPECT_EQ(read_file(root() + "/" + c.host), "spare") << "renamed to the 8.3 form";
        }
    }
}

TEST_F(DosNames, ALogCreatedUnderALongNameIsAppendedToAtItsShortName) {
    for (int run = 0; run < 3; ++run) {
        TextFile log;
        log.assign("QuorixActivity.log");
        if (log.append() != kOk) {
            ASSERT_EQ(run, 0) << "only the first open finds no file";
            ASSERT_EQ(log.rewrite(), kOk);
        }
        ASSERT_EQ(log.write_line("run " + std::to_string(run)), kOk);
        ASSERT_EQ(log.close(), kOk);
    }
    EXPECT_EQ(host_tree(root()), (std::set<std::string>{"DOOR", "QuorixAc.log"}));
    EXPECT_EQ(read_file(root() + "/QuorixAc.log"), "run 0\r\nrun 1\r\nrun 2\r\n");

    for (const char* pattern : {"QUORIXACTIVITY.LOG", "quorixac.log", "QUORIXACTIVITY.*"}) {
        SearchRec rec;
        find_first(pattern, kAttrAny, rec);
        EXPECT_EQ(dos_error(), kOk) << pattern;
        EXPECT_EQ(rec.name(), "QuorixAc.log") << pattern;
    }
    TextFile again;
    again.assign("C:\\QUORIXACTIVITY.LOG");
    EXPECT_EQ(again.create_new(), kFileExists) << "the long name is taken by its short form";
}

TEST_F(DosNames, TheHostsLongerNamesAreFoundWhole) {
    const std::string door = root() + "/home/sysop/quorix-door";
    write_file(door + "/LongFileName.dat", "whole");
    write_file(door + "/LongFile.dat", "cut");
    write_file(door + "/archive.tar.gz", "gz");
    std::filesystem::current_path(door);
    EXPECT_EQ(current_directory(), "C:\\home\\sysop\\quorix-door");

    struct Case {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"LONGFILENAME.DAT", "whole"},  // the name as given wins over its 8.3 form
        {"C:\\HOME\\SYSOP\\QUORIX-DOOR\\longfile.dat", "cut"},
        {"LongFileNameToo.dat", "cut"},  // not there whole: its 8.3 form is
        {"archive.tar.gz", "gz"},        // a second dot, found as the host has it
    };
    for (const Case& c : cases) {
        TextFile t;
        t.assign(c.name);
        ASSERT_EQ(t.reset(), kOk) << c.name;
        std::string line;
        EXPECT_EQ(t.read_line(line), kOk) << c.name;
        EXPECT_EQ(line, c.bytes) << c.name;
    }

    // A door directory with a long name takes the door's files.
    TextFile err;
    err.assign(current_directory() + "\\Quorix.Err");
    ASSERT_EQ(err.rewrite(), kOk);
    err.close();
    EXPECT_TRUE(testing_support::host_exists(door + "/Quorix.Err"));
    // An existing long name is rewritten where it is, not created anew under 8.3.
    TextFile gz;
    gz.assign("ARCHIVE.TAR.GZ");
    ASSERT_EQ(gz.rewrite(), kOk);
    gz.close();
    EXPECT_EQ(read_file(door + "/archive.tar.gz"), "");
    EXPECT_EQ(host_tree(door), (std::set<std::string>{"LongFileName.dat", "LongFile.dat",
                                                      "archive.tar.gz", "Quorix.Err"}));
}

TEST_F(DosNames, AFindNeverShowsAHostNameDosCouldNotTake) {
    write_file(root() + "/DOOR/GOOD.TXT", "g");
    write_file(root() + "/DOOR/bad,name.txt", "b");
    write_file(root() + "/DOOR/new\nline.txt", "n");
    std::set<std::string> names;
    SearchRec rec;
    for (find_first("C:\\DOOR\\*.*", kAttrAny, rec); dos_error() == kOk; find_next(rec))
        names.insert(rec.name());
    EXPECT_EQ(names, (std::set<std::string>{"GOOD.TXT"}));
}

}  // namespace
