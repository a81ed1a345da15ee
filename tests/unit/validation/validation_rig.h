// The sample BBS on drive C: with the door in C:\DOOR as its current directory, and the
// door's values as start-up leaves them for the validation floor: the configuration's
// defaults, STATUS.DAT read, the caller JOHN SMITH (user 123) in memory, the virtual clock
// at 10:00:00 on 7 March 1992. A test may change the description before build().
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "door/host_files.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "records/user_record.h"
#include "session/run.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/build_tree.h"

namespace validation_rig {

class Rig : public ::testing::Test {
protected:
    void SetUp() override {
        bbs.drives = {{'C', dir_.path()}};
        old_cwd_ = std::filesystem::current_path();
    }
    void TearDown() override { std::filesystem::current_path(old_cwd_); }

    // Writes the tree and boots the machine on it, with the run as start-up leaves it.
    void build() {
        mkbbs::build(bbs);
        std::filesystem::current_path(host("C:\\DOOR"));
        pc::Settings s;
        s.drives = bbs.drives;
        s.virtual_clock = true;
        s.virtual_start = {1992, 3, 7, 10, 0, 0, 0, 0};
        pc::boot(s);
        session::reset();
        session::run.door_dir = "C:\\DOOR";
        session::run.config = records::ConfigRecord::defaults();
        session::run.user_number = 123;
        session::run.user_number_parameter = "123";
        door::read_node_status();
        using User = records::UserRecord;
        session::run.user.set_string_at(User::kRealName, "JOHN SMITH");
        session::run.user.set_string_at(User::kVoicePhone, "555-123-4567");
        session::run.user.set_s16_at(User::kNumber, 123);
        session::run.dial_number = "123-4567";
        session::run.entered_number = "555-123-4567";
    }

    std::string host(const std::string& dos_path) const { return mkbbs::host_path(bbs, dos_path); }

    mkbbs::Description bbs = mkbbs::sample();

private:
    testing_support::TempDir dir_;
    std::filesystem::path old_cwd_;
};

// From here on no file of this process may grow past `bytes`: a write beyond it fails as
// on a full disk. For a forked child only.
inline void limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(120);
}

}  // namespace validation_rig
