// The host's files damaged as a BBS's disk damages them: empty, one byte short, length bytes
// over their fields' widths, garbage in every byte, a directory where the file should be, a
// file the door may not read or write. Each run ends with its designed ExitReason or I/O
// number, without a crash, and changes nothing on the host but the door's own files (and,
// in the validation runs, what validation writes: the caller's record, the notices, the
// letter).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "tests/scenario/door_run.h"
#include "tests/scenario/straight_to.h"
#include "tests/support/callers.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using scenario::DoorRun;
using testing_support::read_file;
using testing_support::write_file;

enum class Damage { empty, one_byte_short, lengths_over_widths, garbage, directory, no_access };

const char* damage_name(Damage d) {
    switch (d) {
        case Damage::empty: return "empty";
        case Damage::one_byte_short: return "one byte short";
        case Damage::lengths_over_widths: return "length bytes over their widths";
        case Damage::garbage: return "garbage in every byte";
        case Damage::directory: return "a directory";
        case Damage::no_access: return "no read or write permission";
    }
    return "";
}

// A string field of a record: the offset of its length byte in the file.
struct LengthByte {
    std::size_t offset;
};

struct HostFile {
    const char* dos_path;
    bool read_at_start_up;            // else read or written by validation
    std::vector<LengthByte> lengths;  // string fields whose length byte is set to 255
    std::size_t end_of_read_record;   // the end of the record the door reads
};

const std::size_t kUser123 = 123 * 585;
const HostFile kStatus{"C:\\BBS\\STATUS.DAT", true, {{762}, {814}, {858}, {909}, {1004}}, 6253};
const HostFile kUsers{"C:\\BBS\\DATA\\USER.LST",
                      true,
                      {{kUser123 + 37}, {kUser123 + 202}, {kUser123 + 219}, {kUser123 + 243}},
                      kUser123 + 585};
// The configured key, "~", is the first record; the e-mail board the second of two.
const HostFile kKeys{"C:\\BBS\\DATA\\VALIDATE.DAT", true, {}, 179};
const HostFile kBoards{"C:\\BBS\\DATA\\MBOARDS.DAT", false, {}, 2 * 505};
const HostFile kNotices{"C:\\BBS\\DATA\\SHORTMSG.DAT", false, {{0}}, 163};

void damage(const std::string& path, Damage d, const HostFile& file) {
    std::string bytes = read_file(path);
    switch (d) {
        case Damage::empty: bytes.clear(); break;
        case Damage::one_byte_short: bytes.resize(file.end_of_read_record - 1); break;
        case Damage::lengths_over_widths:
            for (const LengthByte& l : file.lengths) bytes.at(l.offset) = '\xFF';
            break;
        case Damage::garbage: {
            std::mt19937 random(1992);
            for (char& c : bytes) c = static_cast<char>(random());
            break;
        }
        case Damage::directory:
            fs::remove(path);
            fs::create_directory(path);
            return;
        case Damage::no_access: chmod(path.c_str(), 0); return;
    }
    write_file(path, bytes);
}

// Every file of the tree with its bytes (a directory as "<dir>").
std::map<std::string, std::string> tree(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        files[rel] = e.is_directory() ? "<dir>" : read_file(e.path().string());
    }
    return files;
}

// The door's own files, which every run may write.
bool door_own(const std::string& rel) {
    for (const char* own : {"DOOR/QUORIX10.LOG", "DOOR/Quorix.Err", "DOOR/QRIXNODE.BSY",
                            "DOOR/QRIXTRSH.FON", "DOOR/$QRIX$.TPL"})
        if (rel == own) return true;
    return false;
}

// What validation writes: the caller's record, the notices, a letter in the e-mail board.
bool validation_writes(const std::string& rel) {
    return rel == "BBS/DATA/USER.LST" || rel == "BBS/DATA/SHORTMSG.DAT" ||
           rel.rfind("BBS/MSGS/EMAIL/", 0) == 0;
}

struct Case {
    const HostFile* file;
    Damage damage;
    int exit_code;
};

TEST(BadHostFiles, EachEndsAsDesignedWithoutACrashAndChangesOnlyWhatTheDoorWrites) {
    const Case cases[] = {
        // Read at start-up: the run ends there, or the caller hangs up at the first prompt.
        {&kStatus, Damage::empty, 3},
        {&kStatus, Damage::one_byte_short, 3},
        {&kStatus, Damage::lengths_over_widths, 4},  // the data directories name nothing
        {&kStatus, Damage::garbage, 4},
        {&kStatus, Damage::directory, 3},
        {&kStatus, Damage::no_access, 3},
        {&kUsers, Damage::empty, 4},
        {&kUsers, Damage::one_byte_short, 4},        // record 123 cut short
        {&kUsers, Damage::lengths_over_widths, 12},  // the fields are cut to their widths
        {&kUsers, Damage::garbage, 13},              // record 0's level and the caller's differ
        {&kUsers, Damage::directory, 4},
        {&kUsers, Damage::no_access, 4},
        {&kKeys, Damage::empty, 14},
        {&kKeys, Damage::one_byte_short, 14},  // the key's record is cut short
        {&kKeys, Damage::garbage, 14},
        {&kKeys, Damage::directory, 5},
        {&kKeys, Damage::no_access, 5},
        // Written by validation.
        {&kBoards, Damage::empty, 0},  // no e-mail board: the letter's status text
        // A record cut short is past the file's end: no e-mail board, the status text.
        {&kBoards, Damage::one_byte_short, 0},
        {&kBoards, Damage::garbage, 0},
        {&kBoards, Damage::directory, 5},
        {&kBoards, Damage::no_access, 5},
        {&kNotices, Damage::empty, 0},
        {&kNotices, Damage::one_byte_short, 0},
        {&kNotices, Damage::lengths_over_widths, 0},
        {&kNotices, Damage::garbage, 0},
        {&kNotices, Damage::directory, 19},
        {&kNotices, Damage::no_access, 19},
    };
    const passwd* user = testing_support::ordinary_user();
    for (const Case& c : cases) {
        const std::string what = std::string(c.file->dos_path) + ", " + damage_name(c.damage);
        if (c.damage == Damage::no_access && user == nullptr) {
            std::printf("skipped %s: %s\n", what.c_str(),
                        testing_support::why_no_ordinary_user().c_str());
            continue;
        }
        DoorRun run;
        run.build();
        const std::string root = run.dir().path() + "/c";
        damage(run.host(c.file->dos_path), c.damage, *c.file);
        if (c.damage == Damage::no_access) {
            testing_support::open_to_everyone(run.dir().path());
            chmod(run.host(c.file->dos_path).c_str(), 0);
            run.at_power_up = [user] {
                if (setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) _exit(121);
            };
        }
        const auto before = tree(root);
        if (c.file->read_at_start_up) {
            testing_support::hangs_up_at_the_first_question(run.script);
        } else {
            scenario::straight_to_validation(run);
        }
        const auto r = run.run();
        EXPECT_EQ(r.signal, 0) << what << r.stderr_text;
        EXPECT_EQ(r.exit_code, c.exit_code) << what << "\n" << r.activity_log << r.error_log;
        EXPECT_FALSE(r.busy_file_left) << what;
        if (c.damage == Damage::no_access) testing_support::open_to_everyone(run.dir().path());
        const auto after = tree(root);
        for (const auto& [rel, bytes] : after) {
            if (door_own(rel) || (!c.file->read_at_start_up && validation_writes(rel))) continue;
            const auto was = before.find(rel);
            EXPECT_TRUE(was != before.end() && was->second == bytes) << what << ": " << rel;
        }
        for (const auto& [rel, bytes] : before)
            EXPECT_TRUE(after.count(rel) == 1) << what << ": " << rel << " is gone";
        if (!c.file->read_at_start_up && c.file != &kUsers) {
            // Validation changes the caller's record only.
            const std::string users_before = before.at("BBS/DATA/USER.LST");
            const std::string users = after.at("BBS/DATA/USER.LST");
            ASSERT_EQ(users.size(), users_before.size()) << what;
            EXPECT_EQ(users.substr(0, kUser123), users_before.substr(0, kUser123)) << what;
        }
    }
}

}  // namespace
