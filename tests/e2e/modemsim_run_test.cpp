// modemsim's caller programs (the run statement): a program that takes the caller's side of
// the call until it ends, with the script going on after it; how a call ends when the
// program fails or is still running; and run statements in a script's text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "pc/scheduler/scheduler.h"
#include "serial/com_driver.h"
#include "tests/e2e/modemsim_rig.h"
#include "tests/e2e/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace serial;
using testing_support::read_file;

class ModemSimCallerProgram : public modemsim_rig::ModemSimRig {
protected:
    void start(const std::vector<std::string>& statements) {
        ModemSimRig::start(statements, 38400);
    }
    int finish() { return ModemSimRig::finish(10'000); }
    void send(const std::string& text) {
        com_write_string(text);
        while (!com_tx_empty()) pc::delay_ms(1);
        pc::delay_ms(200);  // sent out and seen by the far side
    }
};

TEST_F(ModemSimCallerProgram, TakesTheCallersSideUntilItEndsThenTheScriptGoesOn) {
    start({R"(expect "ready")", R"(run "head -c 5 | tr a-z A-Z; printf '\377\021'")",
           R"(expect "bye" send "ok")"});
    send("ready");
    send("hello");
    EXPECT_EQ(read_until(std::string("HELLO\xFF\x11")), std::string("HELLO\xFF\x11"));
    pc::delay_ms(200);  // the program has ended
    send("bye");
    EXPECT_EQ(read_until("ok"), "ok");
    EXPECT_EQ(finish(), 0) << read_file(dir_ / "out");
    const std::string log = read_file(log_);
    EXPECT_NE(log.find("caller runs: head -c 5"), std::string::npos) << log;
    EXPECT_NE(log.find("caller's program ended: exit code 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("screen: hello"), std::string::npos) << "hello was the program's";
}

TEST_F(ModemSimCallerProgram, AProgramThatFailsEndsTheCallWith4) {
    start({R"(run "exit 3")"});
    pc::delay_ms(300);
    EXPECT_EQ(finish(), 4);
    EXPECT_NE(read_file(log_).find("caller's program ended: exit code 3"), std::string::npos);
}

TEST_F(ModemSimCallerProgram, AProgramStillRunningWhenTheCallEndsIsTheStepThatWaited) {
    start({"wait 10", R"(run "sleep 30")"});
    pc::delay_ms(300);
    EXPECT_EQ(finish(), 3);
    const std::string out = testing_support::unwrapped(read_file(dir_ / "out"));
    EXPECT_NE(out.find("waiting at -e 2 line 1: run \"sleep 30\""), std::string::npos) << out;
}

TEST(ModemSimRunStatement, IsReadWithTheScriptsLineNumbersKept) {
    testing_support::TempDir dir;
    const struct {
        std::string script;
        const char* error;
    } cases[] = {
        {"run rz\n", "caller.sim: line 1: run needs a command in double quotes"},
        {"run \"rz\" now\n", "caller.sim: line 1: run needs a command in double quotes"},
        {"wait 5\nrun \"rz -y\"  # the download\nexpect \"x\"\nbogus\n",
         "caller.sim: line 4: cannot read \"bogus\" statement"},
    };
    for (const auto& c : cases) {
        testing_support::write_file(dir / "caller.sim", c.script);
        const modemsim_rig::ProgramRun r =
            modemsim_rig::run_modemsim({"--script", dir / "caller.sim"});
        EXPECT_EQ(r.code, 1) << c.script;
        EXPECT_NE(testing_support::unwrapped(r.err).find(std::string("modemsim: ") + dir.path() +
                                                         "/" + c.error),
                  std::string::npos)
            << r.err;
    }
}

}  // namespace
