// A full disk at each of the door's writes: the activity log, the trashcan list, a letter,
// a short notice and the user record. The door's drive C: is a small tmpfs that the test
// mounts (it needs root, as CI has; without it the test is skipped and says why) and fills
// right before the step, so a write fails as DOS's would with the disk full: the bytes that
// fit in the file's last cluster go in, the rest does not. Each step ends with the fatal I/O
// number 101 or its designed status text, and no file is left with half a record or half a
// line: USER.LST keeps every other record byte for byte.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "door/activity_log.h"
#include "session/run.h"
#include "tests/scenario/door_run.h"
#include "tests/support/temp_dir.h"
#include "validation/letters.h"
#include "validation/short_notice.h"
#include "validation/trashcan.h"
#include "validation/user_validation.h"

namespace {

using scenario::DoorRun;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::read_file;

constexpr std::size_t kUserSize = 585;
constexpr std::size_t kNoticeSize = 163;
constexpr std::size_t kPage = 4096;
const char* const kUserList = "C:\\BBS\\DATA\\USER.LST";
const char* const kNotices = "C:\\BBS\\DATA\\SHORTMSG.DAT";
const char* const kTrashcan = "C:\\DOOR\\QRIXTRSH.FON";
const char* const kLog = "C:\\DOOR\\QUORIX10.LOG";

// A 2 MB tmpfs on a run's drive C:, taken away again at the end of the scope.
class SmallDisk {
public:
    explicit SmallDisk(const DoorRun& run) : path_(run.dir().path() + "/c") {
        testing_support::make_dirs(path_);
        if (geteuid() != 0) {
            why_not_ = "mounting a tmpfs needs root";
        } else if (mount("quorix-test", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                         "size=2m,mode=0755") != 0) {
            why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~SmallDisk() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }

    // Takes every free block of the disk with one file that is not the door's or the host's,
    // then gives `pages` of them back.
    static void fill(const std::string& path, off_t pages = 0) {
        const int fd = open((path + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        static char block[65536];
        while (write(fd, block, sizeof block) > 0) {
        }
        while (write(fd, block, 1) > 0) {
        }
        if (pages > 0) {
            const off_t taken = (lseek(fd, 0, SEEK_END) + kPage - 1) / kPage;
            if (ftruncate(fd, (taken - pages) * kPage) != 0) std::abort();
        }
        close(fd);
    }

private:
    std::string path_;
    bool mounted_ = false;
    std::string why_not_;
};

// Whether every line of a text file is whole: the file ends with CR LF (or is empty).
bool whole_lines(const std::string& text) {
    return text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
}

struct Case {
    const char* step;
    std::function<void(DoorRun&)> prepare;  // the tree before the run
    // The step; it fills the disk (with the function given) where the disk is to be full.
    std::function<void(const std::function<void()>& fill_disk)> step_run;
    int exit_code;
    const char* logged;  // a line the activity log must end its body with, or nullptr
};

TEST(FullDisk, EveryWriteEndsAsDesignedAndLeavesNoFileTorn) {
    // A list whose last cluster has room for a few bytes only, so the entry is cut there.
    std::string old_list;
    while (old_list.size() < kPage - 10) old_list += ";" + std::string(40, '-') + "\r\n";
    old_list.resize(kPage - 10 - 2);
    old_list += "\r\n";
    const Case cases[] = {
        {"the activity log", [](DoorRun&) {},
         [](const auto& fill_disk) {
             fill_disk();
             for (int i = 0; i < 200; ++i) door::log_line(std::string(80, 'L'));
         },
         101, nullptr},
        {"the trashcan list", [&old_list](DoorRun& r) { r.bbs.put_file("QRIXTRSH.FON", old_list); },
         [](const auto& fill_disk) {
             session::run.entered_number = "555-123-4567";
             fill_disk();
             validation::add_trashcan_entries();
         },
         101, nullptr},
        {"a letter", [](DoorRun&) {},
         [](const auto& fill_disk) {
             session::run.entered_number = "555-123-4567";
             // The work file is there; the message file is what meets the full disk.
             ASSERT_TRUE(validation::prepare_letter_text("VALDUSER.TPL"));
             fill_disk();
             door::log_line(validation::write_letter(validation::kLetterWorkFile));
         },
         0, "Error creating C:\\BBS\\MSGS\\EMAIL\\"},
        {"a short notice",
         [](DoorRun& r) {
             // 25 records fill all but 88 bytes of the file's first cluster.
             while (r.bbs.notices.size() < 25) r.bbs.notices.push_back(r.bbs.notices.front());
         },
         [](const auto& fill_disk) {
             fill_disk();
             validation::add_short_notice(123, "A notice that does not fit");
         },
         101, nullptr},
        // The trashcan list is written before the record: a short list has room in its
        // cluster for the entry, so the disk is full first at the notices.
        {"the user record (written in place), then its notices",
         [](DoorRun& r) {
             while (r.bbs.notices.size() < 25) r.bbs.notices.push_back(r.bbs.notices.front());
             r.bbs.put_file("QRIXTRSH.FON", ";\r\n");
         },
         [](const auto& fill_disk) {
             session::run.entered_number = "555-123-4567";
             fill_disk();
             validation::validate_user();
         },
         101, "JOHN SMITH #123 Validated using Validation Key of [~]"},
    };
    for (const Case& c : cases) {
        DoorRun run;
        SmallDisk disk(run);
        if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
        c.prepare(run);
        run.build();
        const std::string users_before = read_file(run.host(kUserList));
        const std::string notices_before = read_file(run.host(kNotices));
        const std::string list_before = read_file(run.host(kTrashcan));
        const std::string c_dir = run.dir().path() + "/c";
        run.after_start_up = [&c, c_dir] { c.step_run([&c_dir] { SmallDisk::fill(c_dir); }); };
        const auto r = run.run();
        EXPECT_EQ(r.signal, 0) << c.step << r.stderr_text;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.step << r.stderr_text;
        EXPECT_FALSE(r.busy_file_left) << c.step;
        // The host's files: whole records, every record the step did not write as it was.
        const std::string users = read_file(run.host(kUserList));
        ASSERT_EQ(users.size(), users_before.size()) << c.step;
        for (std::size_t at = 0; at < users.size(); at += kUserSize) {
            if (at == 123 * kUserSize) continue;
            EXPECT_TRUE(users.compare(at, kUserSize, users_before, at, kUserSize) == 0)
                << c.step << ": record " << at / kUserSize;
        }
        const std::string notices = read_file(run.host(kNotices));
        EXPECT_EQ(notices.size() % kNoticeSize, 0u) << c.step << ": " << notices.size();
        EXPECT_THAT(notices, StartsWith(notices_before)) << c.step;
        // The door's own text files: whole lines, what was there before still there.
        const std::string list = read_file(run.host(kTrashcan));
        EXPECT_TRUE(whole_lines(list)) << c.step << ": the trashcan list ends in mid-line";
        EXPECT_THAT(list, StartsWith(list_before)) << c.step;
        const std::string log = read_file(run.host(kLog));
        EXPECT_TRUE(whole_lines(log)) << c.step << ": the activity log ends in mid-line";
        EXPECT_THAT(log, HasSubstr("Door Activated on ")) << c.step;
        if (c.logged != nullptr) {
            EXPECT_THAT(log, HasSubstr(c.logged)) << c.step;
        }
    }
}

// A letter is in the e-mail board whole or not at all: on a disk with no room, or room for
// one page of a longer letter, or for all but the end of its two empty lines, the status
// names the message file, the door goes on, and no N.MSG is left shorter than the letter;
// with room for it the letter is there whole. The work file goes every time.
TEST(FullDisk, ALetterThatDoesNotGoInWholeIsRemoved) {
    // Letter lines of 70 characters take 73 bytes each (their LF, then CR LF).
    std::string long_text;
    for (int i = 0; i < 80; ++i) long_text += std::string(70, 'x') + "\r\n";
    // 53 such lines and one of 32 end the text at byte 4094: the two empty lines cross the
    // page's end.
    std::string page_text;
    for (int i = 0; i < 53; ++i) page_text += std::string(70, 'x') + "\r\n";
    page_text += std::string(32, 'y') + "\r\n";
    const struct {
        const char* what;
        const std::string& text;
        off_t free_pages;
        std::size_t letter_size;  // 0: no letter is to be left
    } cases[] = {
        {"no room at all: the header does not go in", long_text, 0, 0},
        {"one page for a longer letter: cut in its text", long_text, 1, 0},
        {"one page, the two empty lines crossing its end", page_text, 1, 0},
        {"two pages: the longer letter fits", long_text, 2, 190 + 80 * 73 + 4},
        {"two pages: the page-long letter fits", page_text, 2, 4098},
    };
    for (const auto& c : cases) {
        DoorRun run;
        SmallDisk disk(run);
        if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
        run.bbs.put_file("LONG.TPL", c.text);
        run.build();
        const std::string c_dir = run.dir().path() + "/c";
        const off_t pages = c.free_pages;
        run.after_start_up = [c_dir, pages] {
            session::run.entered_number = "555-123-4567";
            ASSERT_TRUE(validation::prepare_letter_text("LONG.TPL"));
            SmallDisk::fill(c_dir, pages);
            door::log_line(validation::write_letter(validation::kLetterWorkFile));
        };
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 0) << c.what << r.stderr_text;
        const std::string email = run.host("C:\\BBS\\MSGS\\EMAIL");
        if (c.letter_size == 0) {
            EXPECT_THAT(r.activity_log, HasSubstr("Error creating C:\\BBS\\MSGS\\EMAIL\\1.MSG"))
                << c.what;
            EXPECT_TRUE(std::filesystem::is_empty(email)) << c.what << ": a torn letter is left";
        } else {
            EXPECT_THAT(r.activity_log, HasSubstr("EMAIL message successfully sent to user..."))
                << c.what;
            EXPECT_EQ(read_file(email + "/1.MSG").size(), c.letter_size) << c.what;
        }
        EXPECT_FALSE(testing_support::host_exists(run.host("C:\\DOOR\\$QRIX$.TPL"))) << c.what;
    }
}

}  // namespace
