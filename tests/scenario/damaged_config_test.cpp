// A damaged QRIX100.DAT (random bytes) must still end the door on one of its designed
// roads, and every file the door makes must carry a name DOS could have made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "tests/scenario/door_run.h"
#include "tests/support/temp_dir.h"

namespace {

using scenario::DoorRun;

std::set<std::string> files_under(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        out.insert(std::filesystem::relative(e.path(), root).string());
    return out;
}

// A name DOS's create could have made: a base of 1 to 8 characters, an optional extension
// of 1 to 3 after one dot, no control character and none of "+,/:;<=>[]|*?.
bool valid_dos_name(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (const unsigned char c : base + ext)
        if (c < 0x20 || std::string_view("\"+,/:;<=>[]|*?.").find(static_cast<char>(c)) !=
                            std::string_view::npos)
            return false;
    return true;
}

TEST(DamagedConfiguration, RandomBytesEndOnADesignedRoadAndMakeOnlyDosNames) {
    // The door's termination reasons, and the run-time I/O errors a file operation gives.
    const std::set<int> designed = {0,  1,  2,  3,  4,  5,  6,   7,   8,   9,   11,  12, 13,
                                    14, 16, 17, 18, 19, 25, 100, 101, 102, 103, 104, 105};
    std::mt19937 random(19920307);
    for (int i = 0; i < 100; ++i) {
        DoorRun run;  // drive C: is a temporary directory of this run's own
        run.build();
        std::string bytes(390, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        testing_support::write_file(run.host("C:\\DOOR\\QRIX100.DAT"), bytes);
        const std::string root = run.dir().path();
        const auto before = files_under(root);
        const auto r = run.run();
        EXPECT_EQ(r.signal, 0) << "run " << i;
        EXPECT_EQ(designed.count(r.exit_code), 1u) << "run " << i << " ended with " << r.exit_code;
        for (const std::string& f : files_under(root)) {
            if (before.count(f) != 0) continue;
            const std::string name = std::filesystem::path(f).filename().string();
            // The rig's own records of the run.
            if (f == "caller.txt" || f == "line.txt" || f == "screen.txt") continue;
            EXPECT_TRUE(valid_dos_name(name)) << "run " << i << " made \"" << f << "\"";
        }
    }
}

}  // namespace
