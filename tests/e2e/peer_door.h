// One door of the fault checks: the sample BBS in a directory of its own, the door's COM2
// wired to a network serial port that the check plays (serial_peer.h), the door started
// by launch_door with its standard error in door.err, and killed at the end of the scope if
// it still runs.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/door_launch.h"
#include "tests/e2e/serial_peer.h"
#include "tests/support/sample_bbs.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/description.h"

namespace e2e {

struct PeerDoor {
    testing_support::TempDir dir;
    mkbbs::Description bbs = testing_support::sample_bbs(dir / "c");
    SerialPeer peer;
    pid_t door = -1;

    PeerDoor() { testing_support::write_tree(bbs); }
    // The sample BBS as `adjust` changes it before it is written.
    template <typename Adjust>
    explicit PeerDoor(Adjust adjust) {
        adjust(bbs);
        testing_support::write_tree(bbs);
    }
    ~PeerDoor() { stop(); }
    PeerDoor(const PeerDoor&) = delete;
    PeerDoor& operator=(const PeerDoor&) = delete;

    // Starts the door with the parameters; its console on the pseudo-terminal `terminal`,
    // or headless when that is "".
    void start(std::vector<std::string> params = {"2400", "45", "123", "0", "2"},
               const std::string& terminal = "") {
        DoorLaunch l;
        l.drive_c = dir / "c";
        l.door_dir = dir / "c/DOOR";
        l.com2 = peer.setting();
        l.terminal = terminal;
        l.params = std::move(params);
        l.output = dir / "door.err";
        door = launch_door(l);
    }
    // Kills the door if it still runs.
    void stop() {
        if (door > 0 && waitpid(door, nullptr, WNOHANG) == 0) {
            kill(door, SIGKILL);
            waitpid(door, nullptr, 0);
        }
        door = -1;
    }
    // Waits up to timeout_ms for the door to end; its exit code (as wait_door gives it).
    int finish(int timeout_ms) {
        const int code = wait_door(door, timeout_ms);
        door = -1;
        return code;
    }
    std::string log() const { return testing_support::read_file(dir / "c/DOOR/QUORIX10.LOG"); }
    bool busy_file_left() const {
        return testing_support::host_exists(dir / "c/DOOR/QRIXNODE.BSY");
    }
};

}  // namespace e2e
