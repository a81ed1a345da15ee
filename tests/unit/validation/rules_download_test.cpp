// The rules download's own steps: where the transfer program is found (the BBS directory's
// .COM, its .EXE, then the DOS path search for .COM, then .EXE), what a run of it comes to
// (outcomes 0 to 4), and the protocol key.
#include "validation/rules_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "session/run.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/console/console_rig.h"
#include "tests/unit/dos/host_program.h"
#include "tests/unit/validation/validation_rig.h"

namespace {

using host_program::quoted;
using host_program::write_program;
using testing_support::host_exists;
using testing_support::read_file;
using testing_support::write_file;
using validation::TransferOutcome;

// The sample BBS with two more directories on the PATH, C:\P1 and C:\P2.
class RulesDownload : public validation_rig::Rig {
protected:
    void SetUp() override {
        Rig::SetUp();
        const char* path = std::getenv("PATH");
        old_path_ = path != nullptr ? path : "";
        bbs.omit_file("C:\\BBS\\DSZ.COM");  // the sample's lrzsz wrapper: stand-ins only
        build();
        std::filesystem::create_directories(host("C:\\P1"));
        std::filesystem::create_directories(host("C:\\P2"));
        // The host's own directories stay on the PATH for the shell, but lie on no drive.
        setenv("PATH", (host("C:\\P1") + ":" + host("C:\\P2") + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        Rig::TearDown();
    }

    // A transfer program that notes its arguments in C:\DOOR\RAN.TXT, then runs `rest`.
    void install(const std::string& dos_path, const std::string& rest = "exit 0\n") {
        write_program(host(dos_path),
                      "echo \"$0 $*\" > " + quoted(host("C:\\DOOR") + "/RAN.TXT") + "\n" + rest);
    }
    std::string ran() const { return read_file(host("C:\\DOOR") + "/RAN.TXT"); }

    std::string old_path_;
};

TEST_F(RulesDownload, TheProgramIsLookedForInItsOrder) {
    const struct {
        std::vector<std::string> present;
        std::string found;
    } cases[] = {
        {{"C:\\BBS\\DSZ.COM", "C:\\BBS\\DSZ.EXE", "C:\\DOOR\\DSZ.COM", "C:\\P1\\DSZ.COM"},
         "C:\\BBS\\DSZ.COM"},
        {{"C:\\BBS\\DSZ.EXE", "C:\\DOOR\\DSZ.COM", "C:\\P1\\DSZ.COM"}, "C:\\BBS\\DSZ.EXE"},
        {{"C:\\BBS\\dsz.exe"}, "C:\\BBS\\DSZ.EXE"},  // the name as the door forms it
        // The current directory comes before the PATH ...
        {{"C:\\DOOR\\DSZ.COM", "C:\\P1\\DSZ.COM"}, "DSZ.COM"},
        {{"C:\\DOOR\\DSZ.EXE", "C:\\P1\\DSZ.EXE"}, "DSZ.EXE"},
        // ... but a .COM anywhere comes before an .EXE anywhere.
        {{"C:\\DOOR\\DSZ.EXE", "C:\\P2\\DSZ.COM"}, "C:\\P2\\DSZ.COM"},
        {{"C:\\P1\\DSZ.EXE", "C:\\P2\\DSZ.COM"}, "C:\\P2\\DSZ.COM"},
        {{"C:\\P1\\DSZ.EXE", "C:\\P2\\DSZ.EXE"}, "C:\\P1\\DSZ.EXE"},
        {{"C:\\P1\\GSZ.COM", "C:\\BBS\\GSZ.EXE"}, ""},  // the other program
        {{}, ""},
    };
    for (const auto& c : cases) {
        for (const char* dir : {"C:\\BBS", "C:\\DOOR", "C:\\P1", "C:\\P2"})
            for (const char* name :
                 {"DSZ.COM", "DSZ.EXE", "GSZ.COM", "GSZ.EXE", "dsz.com", "dsz.exe"})
                std::filesystem::remove(host(std::string(dir) + "\\" + name));
        std::string listed;
        for (const std::string& p : c.present) {
            install(p);
            listed += p + " ";
        }
        EXPECT_EQ(validation::find_transfer_program("DSZ", "C:\\BBS"), c.found) << listed;
    }
}

TEST_F(RulesDownload, ThePathSearchTakesOnlyFilesAndJoinsEntriesAsDosDoes) {
    install("C:\\P2\\DSZ.COM");
    std::filesystem::create_directories(host("C:\\P1") + "/DSZ.COM");  // a directory: no hit
    const struct {
        const char* directories;
        const char* found;
    } cases[] = {
        {"C:\\P1;C:\\P2", "C:\\P2\\DSZ.COM"},
        {"C:\\NONE;;C:\\P2\\", "C:\\P2\\DSZ.COM"},  // a backslash is not doubled
        {"C:\\P1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validation::dos_path_search("DSZ.COM", c.directories), c.found) << c.directories;
    // An entry ending in a colon is a drive's current directory.
    std::filesystem::current_path(host("C:\\P2"));
    EXPECT_EQ(validation::dos_path_search("DSZ.COM", "C:"), "DSZ.COM");
    std::filesystem::current_path(host("C:\\DOOR"));
    install("C:\\DSZ.COM");
    std::filesystem::current_path(host("C:\\BBS"));
    EXPECT_EQ(validation::dos_path_search("DSZ.COM", "Q:\\;C:\\"), "C:\\DSZ.COM");
}

TEST_F(RulesDownload, TheSearchLeavesTheLastDosErrorOfTheBbsDirectorysTests) {
    install("C:\\P1\\DSZ.EXE");
    EXPECT_EQ(validation::find_transfer_program("DSZ", "C:\\BBS"), "C:\\P1\\DSZ.EXE");
    EXPECT_EQ(pc::dos::dos_error(), 2);
    EXPECT_EQ(validation::find_transfer_program("GSZ", "C:\\NOBBS"), "");
    EXPECT_EQ(pc::dos::dos_error(), 3) << "a BBS directory that does not exist";
}

TEST_F(RulesDownload, TheOutcomesOfARun) {
    const struct {
        const char* what;
        bool rules_file;
        const char* program;  // installed as C:\BBS\DSZ.COM; nullptr: none
        bool executable;
        TransferOutcome outcome;
        bool ran;
        int dos_error;
    } cases[] = {
        {"no rules file, no program", false, nullptr, true, TransferOutcome::no_rules_file, false,
         2},
        {"no rules file", false, "exit 0\n", true, TransferOutcome::no_rules_file, false, 2},
        {"no program", true, nullptr, true, TransferOutcome::no_program, false, 2},
        {"cannot start", true, "exit 0\n", false, TransferOutcome::start_failed, false, 5},
        {"exits 1", true, "exit 1\n", true, TransferOutcome::program_failed, true, 0},
        {"killed", true, "kill -TERM $$\n", true, TransferOutcome::program_failed, true, 0},
        {"exits 0", true, "exit 0\n", true, TransferOutcome::transferred, true, 0},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(host("C:\\BBS\\DSZ.COM"));
        std::filesystem::remove(host("C:\\DOOR") + "/RAN.TXT");
        std::filesystem::remove(host("C:\\DOOR") + "/MYRULES.TXT");
        if (c.rules_file) write_file(host("C:\\DOOR") + "/MYRULES.TXT", "rules");
        if (c.program != nullptr) install("C:\\BBS\\DSZ.COM", c.program);
        if (!c.executable) chmod(host("C:\\BBS\\DSZ.COM").c_str(), 0644);
        EXPECT_EQ(
            validation::run_transfer_program("DSZ", " port 2 sz -m ", "MYRULES.TXT", "C:\\BBS"),
            c.outcome)
            << c.what;
        EXPECT_EQ(host_exists(host("C:\\DOOR") + "/RAN.TXT"), c.ran) << c.what;
        EXPECT_EQ(pc::dos::dos_error(), c.dos_error) << c.what;
    }
}

TEST_F(RulesDownload, TheProgramGetsThePortTheProtocolAndTheRulesFile) {
    write_file(host("C:\\BBS") + "/rules.txt", "rules");
    install("C:\\BBS\\GSZ.EXE");
    EXPECT_EQ(
        validation::run_transfer_program("GSZ", " port 4 sb -y ", "C:\\BBS\\RULES.TXT", "C:\\BBS"),
        TransferOutcome::transferred);
    EXPECT_EQ(ran(),
              host("C:\\BBS\\GSZ.EXE") + " port 4 sb -y " + host("C:\\BBS") + "/rules.txt\n");
}

TEST(ChooseKey, TakesAKeyOfTheSetInEitherCaseAndEchoesOnlyThat) {
    const struct {
        const char* typed;
        char key;
    } cases[] = {
        {"Z", 'Z'},
        {"y", 'Y'},
        {"\rq1 ax", 'A'},  // Enter and other keys are ignored, unechoed
        {"\x1B"
         "b*X",
         'X'},
    };
    for (const auto& c : cases) {
        sim::CallScript caller;
        caller.expect("Choices:").send(c.typed);
        console_rig::boot(std::move(caller));
        EXPECT_EQ(validation::choose_key("Choices:", "AXYZ"), c.key) << c.typed;
        console_rig::drain();
        EXPECT_EQ(console_rig::sent(), std::string("Choices:") + c.key + "\r\n") << c.typed;
    }
}

}  // namespace
