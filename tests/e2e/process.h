// Starting and stopping the helper programs of the end-to-end checks.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace e2e {

// Starts a program with its output in output_path; the pid, or -1.
inline pid_t start(const std::vector<std::string>& argv, const std::string& output_path) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    testing_support::exec_program(argv);
}

// Waits up to timeout_ms for the program to end by itself; its exit code, or -1 after
// killing it.
inline int wait_exit(pid_t pid, int timeout_ms) {
    int status = 0;
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10'000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// The port modemsim listens on, from its --port-file once it has written it (waited for up to
// 5 seconds), without the line end; "" when it never came.
inline std::string listening_port(const std::string& port_file) {
    std::string port;
    for (int i = 0; i < 500 && port.empty(); ++i) {
        std::ifstream in(port_file);
        std::getline(in, port);
        while (!port.empty() && port.back() == '\r') port.pop_back();
        if (port.empty()) usleep(10'000);
    }
    return port;
}

// modemsim as a door's modem and caller: the script (after its timeout) in dir/caller.sim,
// its log in dir/modem.log, its own messages in dir/modemsim.out; the port it listens on
// comes through dir/port.
struct Modemsim {
    pid_t pid = -1;
    std::string port;  // "" when modemsim never said
};

inline Modemsim start_modemsim(const std::string& dir, int timeout_s, const std::string& script,
                               const std::vector<std::string>& options = {}) {
    testing_support::write_file(dir + "/caller.sim",
                                "timeout " + std::to_string(timeout_s) + "\n" + script);
    Modemsim m;
    std::vector<std::string> argv = {MODEMSIM_PROGRAM,   "--port",      "0",
                                     "--port-file",      dir + "/port", "--log",
                                     dir + "/modem.log", "--script",    dir + "/caller.sim"};
    argv.insert(argv.end(), options.begin(), options.end());
    m.pid = start(argv, dir + "/modemsim.out");
    m.port = listening_port(dir + "/port");
    return m;
}

// Starts a program with its standard input from the pipe's read end `input` (the write end
// `input_writer` closed in it), its standard output in screen_path and its standard error in
// output_path, in the directory cwd (the test's own when empty); the pid, or -1. modemsim
// with its caller at a terminal is started so: the keys come through the pipe, what the
// terminal shows goes to screen_path.
inline pid_t start_at_terminal(const std::vector<std::string>& argv, int input, int input_writer,
                               const std::string& screen_path, const std::string& output_path,
                               const std::string& cwd = "") {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(120);
    const int screen = open(screen_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(input, STDIN_FILENO);
    dup2(screen, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    close(input_writer);
    testing_support::exec_program(argv);
}

// How a program run to its end ended: its exit code (-1 when it was killed), standard output
// and standard error.
struct ProgramRun {
    int code = -1;
    std::string out, err;
};

// Runs a program (argv[0] its path) until it exits, in the directory cwd (the test's own
// when empty), with standard input from /dev/null; killed after timeout_ms.
inline ProgramRun run(const std::vector<std::string>& argv, const std::string& cwd = "",
                      int timeout_ms = 5000) {
    testing_support::TempDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        testing_support::exec_program(argv);
    }
    ProgramRun r;
    r.code = wait_exit(pid, timeout_ms);
    r.out = testing_support::read_file(dir / "out");
    r.err = testing_support::read_file(dir / "err");
    return r;
}

inline void stop(pid_t pid) {
    kill(pid, SIGTERM);
    wait_exit(pid, 2000);
}

}  // namespace e2e
