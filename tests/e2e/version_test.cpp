// What each program answers before it starts: --version (and -V) "NAME VERSION", --help
// its usage, both on standard output with exit code 0, and nothing else: no screen, no
// line, nothing written in the current directory.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "tests/e2e/process.h"
#include "tests/support/temp_dir.h"

namespace {

const struct {
    const char* path;
    const char* name;
    bool trailing_word_ignored;  // a word after --version changes nothing (the tools)
} kPrograms[] = {{QUORIX10_PROGRAM, "quorix10", false},
                 {QRIXCFG_PROGRAM, "qrixcfg", false},
                 {MODEMSIM_PROGRAM, "modemsim", true},
                 {MKBBS_PROGRAM, "mkbbs", true}};

TEST(Programs, VersionPrintsNameAndVersionAndTouchesNothing) {
    for (const auto& p : kPrograms) {
        std::vector<std::vector<std::string>> calls = {{"--version"}, {"-V"}};
        // For the tools a trailing word changes nothing: the first argument decides. The two
        // programs refuse it (their table of option mistakes).
        if (p.trailing_word_ignored) calls.push_back({"--version", "2400"});
        for (const std::vector<std::string>& args : calls) {
            testing_support::TempDir dir;
            std::vector<std::string> argv = {p.path};
            argv.insert(argv.end(), args.begin(), args.end());
            const e2e::ProgramRun r = e2e::run(argv, dir.path());
            const std::string what = std::string(p.name) + " " + args[0];
            EXPECT_EQ(r.code, 0) << what << "\n" << r.err;
            EXPECT_EQ(r.out, std::string(p.name) + " " QUORIX_PROJECT_VERSION "\n") << what;
            EXPECT_EQ(r.err, "") << what;
            EXPECT_TRUE(std::filesystem::is_empty(dir.path()))
                << what << ": wrote in its directory";
        }
    }
}

TEST(Programs, HelpPrintsTheUsageAndTouchesNothing) {
    for (const auto& p : kPrograms) {
        testing_support::TempDir dir;
        const e2e::ProgramRun r = e2e::run({p.path, "--help"}, dir.path());
        EXPECT_EQ(r.code, 0) << p.name << "\n" << r.err;
        std::string start = r.out.substr(0, 7 + std::string(p.name).size());
        if (!start.empty()) start[0] = static_cast<char>(std::tolower(start[0]));
        EXPECT_EQ(start, std::string("usage: ") + p.name) << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos) << p.name << ": " << r.out;
        EXPECT_EQ(r.err, "") << p.name;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << p.name << ": wrote in its directory";
    }
}

}  // namespace
