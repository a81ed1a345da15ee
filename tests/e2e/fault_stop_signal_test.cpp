// SIGTERM, SIGHUP and SIGINT to the real door where it never waits: a very large (sparse)
// opening screen whose one line never ends, or validation key file, which the door goes
// through by reading alone; and SIGTERM while a flood on the line gives its input loop a new byte
// at every pass. The signal is acted on where the door reads and at every wait of an input loop:
// the exit road with 255, the signal named in the log before its closing lines, the busy file gone.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "tests/e2e/peer_door.h"

namespace {

using ::testing::EndsWith;

std::string stopped_by(const std::string& name) {
    return "Quorix was stopped by " + name +
           " (exit code 255)\r\n"
           "Returning user to KIV MAINMENU\r\n" +
           std::string(69, '-') + "\r\n \r\n";
}

// Files far longer than the check waits, all NULs (sparse): the opening screen's one line,
// which the door reads on to its end to show its first 255 bytes, and the validation keys,
// which it reads record by record looking for the configured key.
TEST(StopSignals, ASignalWhileAHugeFileIsReadTakesTheExitRoad) {
    const struct {
        const char* what;
        const char* file;
        off_t size;
    } files[] = {
        {"the opening screen", "c/DOOR/QRIXOPEN.MSG", off_t{1} << 40},
        {"the validation keys", "c/BBS/DATA/VALIDATE.DAT", off_t{1} << 38},
    };
    for (const auto& f : files)
        for (const auto& [signo, name] :
             {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"},
              std::pair{SIGINT, "SIGINT"}}) {
            const std::string what = std::string(name) + " while reading " + f.what;
            e2e::PeerDoor rig;
            const std::string path = rig.dir / f.file;
            ASSERT_EQ(truncate(path.c_str(), 0), 0) << path;
            ASSERT_EQ(truncate(path.c_str(), f.size), 0) << path;
            rig.start();
            ASSERT_TRUE(rig.peer.accept_client(10'000)) << what;
            for (int i = 0; i < 1000 && !rig.busy_file_left(); ++i) usleep(10'000);
            ASSERT_TRUE(rig.busy_file_left()) << what << ": the door did not start";
            usleep(1'000'000);  // the door is reading
            ASSERT_EQ(waitpid(rig.door, nullptr, WNOHANG), 0) << what << ": it ended by itself";
            ASSERT_EQ(rig.peer.data().find("? (Y/N)"), std::string::npos) << what;
            kill(rig.door, signo);
            EXPECT_EQ(rig.finish(10'000), 255) << what << ": the signal was not acted on";
            EXPECT_THAT(rig.log(), EndsWith(stopped_by(name))) << what;
            EXPECT_FALSE(rig.busy_file_left()) << what;
            EXPECT_NE(rig.peer.wait_for("Returning you to The Friendly Fox BBS", 5'000),
                      std::string::npos)
                << what << ": the caller is told where they go";
        }
}

TEST(StopSignals, SigtermWhileTheLineFloodsTheInputLoopTakesTheExitRoad) {
    e2e::PeerDoor rig;
    rig.start({"115200", "45", "123", "0", "2"});  // a byte for the loop every 87 microseconds
    ASSERT_TRUE(rig.peer.accept_client(10'000));
    ASSERT_NE(rig.peer.wait_for("? (Y/N) ", 15'000), std::string::npos) << rig.peer.data();
    // Bytes for the question's input loop as fast as the door takes them, until it is gone.
    std::thread flood([&rig] {
        const std::string piece(1 << 20, 'x');
        while (rig.peer.send_raw(piece)) {
        }
    });
    usleep(500'000);
    kill(rig.door, SIGTERM);
    const int code = rig.finish(10'000);
    flood.join();  // the door's end closed the connection
    EXPECT_EQ(code, 255);
    EXPECT_THAT(rig.log(), EndsWith(stopped_by("SIGTERM")));
    EXPECT_FALSE(rig.busy_file_left());
}

}  // namespace
