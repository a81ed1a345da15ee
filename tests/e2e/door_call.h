// One call of the real door program as a BBS starts it: a host tree written by mkbbs in a
// directory of its own, the modem simulator on loopback playing the modem and the caller
// from a script, and build/quorix10 in the door's directory with COM2 wired to it. The
// sysop's console is headless, or a pseudo-terminal the test can type on. Several calls
// run at the same time, each with its own tree, simulator and door.
#pragma once

#include <pwd.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/mkbbs/description.h"

namespace e2e {

class DoorCall {
public:
    DoorCall();
    ~DoorCall();
    DoorCall(const DoorCall&) = delete;
    DoorCall& operator=(const DoorCall&) = delete;

    mkbbs::Description bbs;  // the sample BBS, on drive C: of this call's directory
    std::string script;      // the modem simulator's script (its timeout is added)
    std::vector<std::string> modemsim_options;  // more options of the simulator (--plain)
    std::vector<std::string> params = {"2400", "45", "123", "0", "2"};
    bool wire_port = true;        // COM2 to the simulator; else no setting for COM2
    bool sysop_terminal = false;  // the door's console on a pty (keys through sysop_types)
    std::vector<std::pair<std::string, std::string>> environment;  // more settings
    const passwd* as_user = nullptr;  // the user the door runs as; nullptr: the test's own
    // The size no file the door writes may grow past (RLIMIT_FSIZE, as `ulimit -f` sets it
    // for the BBS's doors); 0: no limit.
    rlim_t file_size_limit = 0;
    // Runs once the tree is written, before the programs start (to damage a file).
    std::function<void(DoorCall&)> after_build;

    // Something that happens once the simulator's log holds the text: a file removed, a key
    // pressed at the sysop's keyboard.
    void when_log_shows(std::string text, std::function<void(DoorCall&)> action);

    void start();
    // Waits for the door to end (and the simulator after it); the door's exit code, -1
    // when it did not end in time. Runs the actions due meanwhile.
    int finish(int timeout_ms = 60'000);
    // The same for calls running at the same time: each one's actions run while any of them
    // goes on; their exit codes in order.
    static std::vector<int> finish_all(const std::vector<DoorCall*>& calls,
                                       int timeout_ms = 90'000);

    void signal_door(int signo);                          // as a BBS's watchdog sends one
    void sysop_types(const std::string& bytes);           // written to the sysop's terminal
    std::string host(const std::string& dos_path) const;  // a DOS path of the tree
    std::string path(const std::string& name) const { return dir_ / name; }

    const std::string& modemsim_port() const { return port_; }  // "" when it did not start
    std::string modem_log() const;
    std::string activity_log() const;  // QUORIX10.LOG in the door's directory
    std::string error_log() const;     // Quorix.Err
    std::string door_output() const;   // the door's standard output and error (headless)
    std::string screen() const;        // the final screen dump
    bool busy_file_left() const;

private:
    void run_actions();
    // Runs the actions due and reaps the door when it has ended; true once it has.
    bool poll();
    void stop_all();
    int exit_code_ = -1;

    testing_support::TempDir dir_;
    pid_t sim_ = -1;
    std::string port_;
    pid_t door_ = -1;
    int pty_ = -1;
    struct Action {
        std::string text;
        std::function<void(DoorCall&)> act;
        bool done = false;
    };
    std::vector<Action> actions_;
};

}  // namespace e2e
