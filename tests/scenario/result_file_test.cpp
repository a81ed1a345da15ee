// The result file, for hosts that cannot take an exit code back: every end writes the one
// batch line SET QUORIX=N, whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "pc/scheduler/scheduler.h"
#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"

namespace {

using scenario::DoorRun;

TEST(ResultFile, EveryEndWritesItsCodeAsOneBatchLine) {
    const struct {
        const char* what;
        int code;
        std::function<void(DoorRun&)> set_up;
    } cases[] = {
        {"a normal end", 0, [](DoorRun& run) { run.another_node_running = true; }},
        {"the wrong parameter count", 1, [](DoorRun& run) { run.args.pop_back(); }},
        {"a bad number", 7,
         [](DoorRun& run) {
             run.bbs.put_file("QRIX_BAD.FON", "555-123-4567\r\n");
             testing_support::confirms_the_number(run.script);
         }},
        {"the caller hanging up", 12,
         [](DoorRun& run) { testing_support::hangs_up_at_the_first_question(run.script); }},
        {"SIGTERM", 255,
         [](DoorRun& run) {
             run.after_start_up = [] {
                 raise(SIGTERM);
                 pc::delay_ms(10);
             };
         }},
    };
    for (const auto& c : cases) {
        DoorRun run;
        run.with_result_file = true;
        c.set_up(run);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, c.code) << c.what;
        EXPECT_EQ(r.result_file, "SET QUORIX=" + std::to_string(c.code) + "\r\n") << c.what;
        EXPECT_FALSE(std::filesystem::exists(run.dir() / "RESULT.BAT.new")) << c.what;
    }
}

}  // namespace
