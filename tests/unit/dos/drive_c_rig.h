// The DOS tests' machine: a fresh directory of the test's own as drive C:, the current
// directory in it while the test runs, and the one before it back at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace dos_rig {

class OnDriveC : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::current_path(old_cwd_); }

    // The settings with the test's directory as drive C:; a test adds what it needs more.
    pc::Settings drive_c() const {
        pc::Settings s;
        s.drives['C'] = dir_.path();
        return s;
    }
    // Boots with `settings` in the folder `cwd` below the test's directory ("" for itself).
    void boot_in(const pc::Settings& settings, const std::string& cwd = "") {
        std::filesystem::current_path(cwd.empty() ? dir_.path() : dir_ / cwd);
        pc::boot(settings);
    }

    testing_support::TempDir dir_;
    std::filesystem::path old_cwd_ = std::filesystem::current_path();
};

}  // namespace dos_rig
