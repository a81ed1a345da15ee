// --version (and -V) on each program: "NAME VERSION" on standard output and exit code 0,
// before anything else runs: no screen, no line, nothing written in the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/process.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Programs, VersionPrintsNameAndVersionAndTouchesNothing) {
    const struct {
        const char* path;
        const char* name;
    } programs[] = {{QUORIX10_PROGRAM, "quorix10"},
                    {QRIXCFG_PROGRAM, "qrixcfg"},
                    {MODEMSIM_PROGRAM, "modemsim"},
                    {MKBBS_PROGRAM, "mkbbs"}};
    for (const auto& p : programs) {
        // A trailing word changes nothing: the first argument decides.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--version"}, {"-V"}, {"--version", "2400"}}) {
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

}  // namespace
