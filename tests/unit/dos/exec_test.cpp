// DOS Exec for host programs: the words the child gets, its termination word, the DOS
// errors of a start that fails, and the child's standard streams.
#include "pc/dos/exec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
#include "pc/machine/machine.h"
#include "pc/messages/console_messages.h"
#include "pc/settings/settings.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/dos/drive_c_rig.h"
#include "tests/unit/dos/host_program.h"

namespace {

using host_program::quoted;
using host_program::write_program;
using ::testing::HasSubstr;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Drive C: on a fresh directory, the current directory C:\DOOR, no serial port.
class DosExec : public dos_rig::OnDriveC {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "DOOR");
        std::filesystem::create_directories(dir_ / "BIN");
        pc::Settings s = drive_c();
        s.virtual_clock = true;
        boot_in(s, "DOOR");
    }

    // A program that writes each of its arguments on a line of C:\DOOR\ARGS.TXT.
    void write_argument_writer(const std::string& host_path) {
        write_program(host_path, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                     quoted(dir_ / "DOOR/ARGS.TXT") + "\n");
    }
};

TEST_F(DosExec, TheTailIsSplitIntoWordsAndFilesDosFindsBecomeHostPaths) {
    write_argument_writer(dir_ / "BIN/DSZ.COM");
    write_file(dir_ / "DOOR/myrules.txt", "rules");  // the host spells it in lower case
    write_file(dir_ / "DATA/Long Name Rules.txt", "rules");
    std::filesystem::create_directories(dir_ / "DATA/SUBDIR");
    pc::dos::exec("C:\\BIN\\dsz.com",
                  "  port 2  sz\t-m MYRULES.TXT C:\\DATA\\long name rules.txt C:\\DATA\\SUBDIR "
                  "MISSING.TXT -C:\\DOOR\\MYRULES.TXT",
                  0);
    EXPECT_EQ(pc::dos::dos_error(), 0);
    EXPECT_EQ(pc::dos::dos_exit_code(), 0);
    // The blanks inside the long name split it: DOS knows no quoting in a command tail.
    EXPECT_EQ(read_file(dir_ / "DOOR/ARGS.TXT"),
              "port\n2\nsz\n-m\n" + dir_ / "DOOR/myrules.txt" +
                  "\nC:\\DATA\\long\nname\nrules.txt\n"
                  "C:\\DATA\\SUBDIR\nMISSING.TXT\n-C:\\DOOR\\MYRULES.TXT\n");
}

TEST_F(DosExec, AHostPathWithTheDosNameOfAFileOnThePathOfADrive) {
    write_argument_writer(dir_ / "BIN/DSZ.EXE");
    write_file(dir_ / "DATA/RULES.TXT", "rules");
    pc::dos::exec("C:\\BIN\\DSZ.EXE", " sz c:\\data\\rules.txt", 0);
    EXPECT_EQ(read_file(dir_ / "DOOR/ARGS.TXT"), "sz\n" + dir_ / "DATA/RULES.TXT" + "\n");
}

TEST_F(DosExec, TheTerminationWordHoldsTheExitCodeOrTheSignal) {
    const struct {
        const char* body;
        std::uint16_t word;
    } cases[] = {
        {"exit 0\n", 0x0000},
        {"exit 1\n", 0x0001},
        {"exit 255\n", 0x00FF},
        {"kill -TERM $$\n", 0x0100 | SIGTERM},
        {"kill -KILL $$\n", 0x0100 | SIGKILL},
        {"kill -PIPE $$\n", 0x0100 | SIGPIPE},  // the door ignores SIGPIPE; its child does not
    };
    for (const auto& c : cases) {
        write_program(dir_ / "BIN/GSZ.EXE", c.body);
        pc::dos::set_dos_error(18);
        pc::dos::exec("C:\\BIN\\GSZ.EXE", "", 0);
        EXPECT_EQ(pc::dos::dos_error(), 0) << c.body;
        EXPECT_EQ(pc::dos::dos_exit_code(), c.word) << c.body;
    }
}

TEST_F(DosExec, AStartThatFailsLeavesItsDosError) {
    write_program(dir_ / "BIN/NOTRUN.COM", "exit 0\n");
    chmod((dir_ / "BIN/NOTRUN.COM").c_str(), 0644);
    std::filesystem::create_directories(dir_ / "BIN/DIR.COM");
    write_file(dir_ / "BIN/GARBAGE.EXE", std::string("MZ\x90\x00\x03\x00", 6));
    chmod((dir_ / "BIN/GARBAGE.EXE").c_str(), 0755);
    write_file(dir_ / "BIN/NOSHELL.COM", "#!/no/such/interpreter\n");
    chmod((dir_ / "BIN/NOSHELL.COM").c_str(), 0755);
    const struct {
        const char* program;
        int error;
    } cases[] = {
        {"C:\\BIN\\MISSING.COM", 2}, {"C:\\NODIR\\DSZ.COM", 3},    {"Q:\\DSZ.COM", 3},
        {"C:\\BIN\\NOTRUN.COM", 5},  {"C:\\BIN\\DIR.COM", 5},      {"C:\\BIN\\GARBAGE.EXE", 11},
        {"C:\\BIN\\NOSHELL.COM", 2}, {"C:\\BIN\\BAD|NAME.COM", 2},
    };
    for (const auto& c : cases) {
        pc::dos::exec(c.program, " port 2 sz -m RULES", 0);
        EXPECT_EQ(pc::dos::dos_error(), c.error) << c.program;
    }
}

TEST_F(DosExec, WithoutALineTheChildReadsAndWritesNothing) {
    write_program(dir_ / "BIN/DSZ.COM",
                  "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1)\n"
                  "echo \"$streams\" > " +
                      quoted(dir_ / "DOOR/STREAMS.TXT") + "\n");
    pc::dos::exec("C:\\BIN\\DSZ.COM", "", 2);  // COM2 has no UART
    EXPECT_EQ(read_file(dir_ / "DOOR/STREAMS.TXT"), "/dev/null\n/dev/null\n");
}

TEST_F(DosExec, TheChildsErrorStreamIsTheProgramsOrKeptForTheSysop) {
    write_program(dir_ / "BIN/DSZ.COM",
                  "printf 'Sending: RULES.TXT\\n' >&2\n"
                  "printf 'Bytes Sent:   1024\\rBytes Sent:   2048   \\n' >&2\n"
                  "printf 'Transfer complete' >&2\n");
    const auto passed = testing_support::run_in_child([&] {
        pc::dos::exec("C:\\BIN\\DSZ.COM", "", 0);
        _exit(pc::dos::dos_error());
    });
    EXPECT_EQ(passed.exit_code, 0);
    EXPECT_EQ(passed.err,
              "Sending: RULES.TXT\nBytes Sent:   1024\rBytes Sent:   2048   \nTransfer complete");
    EXPECT_EQ(passed.out, "");

    // With the sysop's screen on the terminal that standard error shows, the lines wait for
    // the end of the program, as the terminal would have shown them.
    pc::set_console_messages_held(true);
    pc::dos::exec("C:\\BIN\\DSZ.COM", "", 0);
    EXPECT_EQ(pc::take_console_messages(),
              (std::vector<std::string>{"Sending: RULES.TXT", "Bytes Sent:   2048",
                                        "Transfer complete"}));
    pc::set_console_messages_held(false);
}

TEST_F(DosExec, ASignalToTheProgramEndsTheChildToo) {
    const std::string started = dir_ / "DOOR/STARTED";
    const std::string told = dir_ / "DOOR/CHILD.TXT";
    write_program(dir_ / "BIN/DSZ.COM", "trap 'echo TERM > " + quoted(told) +
                                            "; exit 3' TERM\n"
                                            ": > " +
                                            quoted(started) + "\nwhile :; do sleep 0.05; done\n");
    const std::string road = dir_ / "DOOR/ROAD.TXT";
    static std::string road_file;
    road_file = road;
    const auto ended = testing_support::run_in_child([&] {
        pc::add_exit_step([] { write_file(road_file, "exit road ran"); });
        if (fork() == 0) {  // the watchdog that stops the program once the child runs
            for (int i = 0; i < 1000 && !testing_support::host_exists(started); ++i) usleep(10'000);
            kill(getppid(), SIGTERM);
            _exit(0);
        }
        pc::dos::exec("C:\\BIN\\DSZ.COM", "", 0);
        _exit(1);  // not reached: the exit road ends the program
    });
    EXPECT_EQ(ended.exit_code, 255);
    EXPECT_EQ(read_file(told), "TERM\n");
    EXPECT_EQ(read_file(road), "exit road ran");
}

TEST_F(DosExec, ASecondSignalWellAfterTheFirstTakesAProgramThatIgnoresItAlong) {
    // The program shrugs off the SIGTERM passed on to it; the sysop sends another a second
    // and more later, inside the program's grace: the door leaves at once, and the program
    // does not run on with the caller's line.
    const std::string started = dir_ / "DOOR/STARTED";
    const std::string pid_file = dir_ / "DOOR/PID.TXT";
    write_program(dir_ / "BIN/DSZ.COM", "trap '' TERM\necho $$ > " + quoted(pid_file) + "\n: > " +
                                            quoted(started) + "\nwhile :; do sleep 0.05; done\n");
    const auto ended = testing_support::run_in_child([&] {
        if (fork() == 0) {  // the sysop, twice
            for (int i = 0; i < 1000 && !testing_support::host_exists(started); ++i) usleep(10'000);
            kill(getppid(), SIGTERM);
            usleep(1'300'000);
            kill(getppid(), SIGTERM);
            _exit(0);
        }
        pc::dos::exec("C:\\BIN\\DSZ.COM", "", 0);
        _exit(1);
    });
    EXPECT_EQ(ended.exit_code, 255);
    const pid_t program = static_cast<pid_t>(std::stol(read_file(pid_file)));
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = kill(program, 0) != 0;
        if (!gone) usleep(10'000);
    }
    EXPECT_TRUE(gone) << "the program was left running";
    if (!gone) kill(program, SIGKILL);
}

}  // namespace
