// The house's floors: every #include of the tree against the plan in docs/architecture.md,
// and the check itself against a small tree with the wrong turns it must catch.
#include "tests/unit/layering/include_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

std::map<std::string, layering::FolderRule> house_plan() {
    return layering::read_rules(read_file(QUORIX_SOURCE_DIR "/docs/architecture.md"));
}

std::string listed(const std::vector<layering::Violation>& found) {
    std::ostringstream out;
    for (const auto& v : found)
        out << v.file << ":" << v.line << ": " << v.include << " (" << v.why << ")\n";
    return out.str();
}

TEST(Layering, ThePlanNamesEveryFloorFromThePcUp) {
    const auto rules = house_plan();
    for (const char* folder :
         {"pc", "records", "serial", "session", "console", "door", "validation", "callback",
          "driver", "editor", "app", "tools", "tests", "bench", "fuzz", "contrib"})
        EXPECT_EQ(rules.count(folder), 1u) << folder;
    EXPECT_TRUE(rules.at("pc").host_headers);
    EXPECT_FALSE(rules.at("records").host_headers);
    EXPECT_EQ(rules.at("editor").folders, (std::set<std::string>{"records", "pc"}));
    EXPECT_EQ(rules.at("console").folders,
              (std::set<std::string>{"session", "serial", "records", "pc"}));
    EXPECT_TRUE(rules.at("tests").every_folder);
}

TEST(Layering, EveryIncludeOfTheTreeKeepsToThePlan) {
    const auto found = layering::check_tree(QUORIX_SOURCE_DIR, house_plan());
    EXPECT_TRUE(found.empty()) << listed(found);
}

TEST(Layering, AnIncludeUpTheFloorsOrAHostHeaderAboveThePcIsCaught) {
    TempDir tree;
    for (const char* dir : {"console", "records", "pc/line", "door", "misc", "build-x"})
        make_dirs(tree / dir);
    write_file(tree / "console/input.cpp",
               "#include \"console/input.h\"\n"
               "#include \"session/run.h\"\n"
               "#include <string>\n"
               "#include \"door/exit_handler.h\"\n"
               "  #  include \"callback/dialer.h\"\n");
    write_file(tree / "records/text.cpp", "#include <cstdint>\n#include <termios.h>\n");
    write_file(tree / "pc/line/tty.cpp", "#include <termios.h>\n#include \"records/x.h\"\n");
    write_file(tree / "door/log.h", "#include \"console/output.h\"\n#include <sys/stat.h>\n");
    write_file(tree / "misc/lost.cpp", "int x;\n");
    write_file(tree / "build-x/generated.cpp", "#include \"callback/anything.h\"\n");
    const auto rules = layering::read_rules(
        "| folder | may include |\n|---|---|\n"
        "| `pc/` | host headers |\n| `records/` | `pc/` |\n| `session/` | `records/`, `pc/` |\n"
        "| `console/` | `session/`, `records/`, `pc/` |\n"
        "| `door/` | `console/`, `session/`, `records/`, `pc/` |\n");
    auto found = layering::check_tree(tree.path(), rules);
    std::vector<std::string> seen;
    for (const auto& v : found)
        seen.push_back(v.file + ":" + std::to_string(v.line) + ":" + v.include);
    EXPECT_THAT(seen,
                ::testing::UnorderedElementsAre(
                    "console/input.cpp:4:door/exit_handler.h",
                    "console/input.cpp:5:callback/dialer.h", "records/text.cpp:2:termios.h",
                    "pc/line/tty.cpp:2:records/x.h", "door/log.h:2:sys/stat.h", "misc/lost.cpp:0:"))
        << listed(found);
}

TEST(Layering, InsideAFolderOfRoomsAnIncludeUpTheRoomsOrARoomWithoutARowIsCaught) {
    TempDir tree;
    for (const char* dir : {"pc/clock", "pc/line", "pc/machine", "pc/stray", "records"})
        make_dirs(tree / dir);
    write_file(tree / "pc/clock/clock.cpp",
               "#include \"pc/clock/clock.h\"\n#include <time.h>\n#include \"pc/line/line.h\"\n");
    write_file(tree / "pc/line/line.h",
               "#include \"pc/clock/clock.h\"\n#include \"pc/machine/machine.h\"\n"
               "#include <termios.h>\n");
    write_file(tree / "pc/machine/boot.cpp",
               "#include \"pc/line/line.h\"\n#include \"pc/clock/clock.h\"\n#include <unistd.h>\n"
               "#include \"records/text.h\"\n");
    write_file(tree / "pc/stray/lost.cpp", "#include \"pc/clock/clock.h\"\n");
    write_file(tree / "records/text.cpp",
               "#include \"pc/line/line.h\"\n#include \"pc/machine/machine.h\"\n");
    const auto rules = layering::read_rules(
        "| folder | may include |\n|---|---|\n"
        "| `pc/` | host headers |\n"
        "| `pc/clock/` | host headers |\n"
        "| `pc/line/` | `pc/clock/`, host headers |\n"
        "| `pc/machine/` | `pc/line/`, `pc/clock/` |\n"
        "| `records/` | `pc/` |\n");
    std::vector<std::string> seen;
    const auto found = layering::check_tree(tree.path(), rules);
    for (const auto& v : found)
        seen.push_back(v.file + ":" + std::to_string(v.line) + ":" + v.include);
    EXPECT_THAT(seen, ::testing::UnorderedElementsAre(
                          "pc/clock/clock.cpp:3:pc/line/line.h",
                          "pc/line/line.h:2:pc/machine/machine.h", "pc/machine/boot.cpp:3:unistd.h",
                          "pc/machine/boot.cpp:4:records/text.h", "pc/stray/lost.cpp:0:"))
        << listed(found);
    const auto up = std::find_if(found.begin(), found.end(),
                                 [](const auto& v) { return v.file == "pc/clock/clock.cpp"; });
    ASSERT_NE(up, found.end());
    EXPECT_EQ(up->why, "pc/clock/ may not include pc/line/");
}

TEST(Layering, HostHeadersAreTheOnesOutsideTheStandardLibrary) {
    for (const char* name :
         {"termios.h", "sys/socket.h", "netinet/in.h", "curses.h", "unistd.h", "gtest/gtest.h"})
        EXPECT_TRUE(layering::is_host_header(name)) << name;
    for (const char* name : {"cstdint", "string", "filesystem", "cstdio", "span"})
        EXPECT_FALSE(layering::is_host_header(name)) << name;
}

}  // namespace
