#include "tests/e2e/door_call.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/e2e/process.h"
#include "tests/support/child_process.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/sample_bbs.h"
#include "tools/mkbbs/build_tree.h"

namespace e2e {

using testing_support::read_file;

DoorCall::DoorCall() { bbs = testing_support::sample_bbs(dir_ / "c"); }

DoorCall::~DoorCall() {
    for (pid_t pid : {door_, sim_})
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) stop(pid);
    if (pty_ >= 0) close(pty_);
}

void DoorCall::when_log_shows(std::string text, std::function<void(DoorCall&)> action) {
    actions_.push_back({std::move(text), std::move(action)});
}

void DoorCall::start() {
    testing_support::write_tree(bbs);
    if (after_build) after_build(*this);
    if (wire_port) {
        const Modemsim sim = start_modemsim(dir_.path(), 90, script, modemsim_options);
        sim_ = sim.pid;
        port_ = sim.port;
    }
    const std::string door_dir = host(bbs.door_dir);
    const std::string program = as_user != nullptr
                                    ? testing_support::runnable_by_anyone(QUORIX10_PROGRAM)
                                    : std::string(QUORIX10_PROGRAM);
    auto exec_door = [&] {
        if (chdir(door_dir.c_str()) != 0) _exit(120);
        setenv("QUORIX_DRIVE_C", (dir_ / "c").c_str(), 1);
        if (wire_port) setenv("QUORIX_COM2", ("rfc2217:127.0.0.1:" + port_).c_str(), 1);
        setenv("QUORIX_CONSOLE", sysop_terminal ? "tty" : "headless", 1);
        setenv("QUORIX_SCREEN_DUMP", (dir_ / "screen.txt").c_str(), 1);
        setenv("TERM", "xterm", 1);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        if (as_user != nullptr && (setgroups(0, nullptr) != 0 || setgid(as_user->pw_gid) != 0 ||
                                   setuid(as_user->pw_uid) != 0))
            _exit(121);
        if (file_size_limit != 0) {
            const rlimit limit{file_size_limit, file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
        }
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), params.begin(), params.end());
        testing_support::exec_program(argv);
    };
    if (sysop_terminal) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        door_ = forkpty(&pty_, nullptr, nullptr, &size);
        if (door_ == 0) exec_door();
        fcntl(pty_, F_SETFL, fcntl(pty_, F_GETFL) | O_NONBLOCK);
    } else {
        door_ = fork();
        if (door_ == 0) {
            const int out = open((dir_ / "door.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            exec_door();
        }
    }
}

void DoorCall::run_actions() {
    if (pty_ >= 0) {  // keep the terminal's output flowing
        char buf[4096];
        while (read(pty_, buf, sizeof buf) > 0) {
        }
    }
    const std::string log = modem_log();
    for (Action& a : actions_) {
        if (a.done || log.find(a.text) == std::string::npos) continue;
        a.done = true;
        a.act(*this);
    }
}

bool DoorCall::poll() {
    if (door_ < 0) return true;
    run_actions();
    int status = 0;
    if (waitpid(door_, &status, WNOHANG) != door_) return false;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    door_ = -1;
    return true;
}

void DoorCall::stop_all() {
    if (door_ > 0) {
        stop(door_);
        door_ = -1;
    }
    if (sim_ > 0) {
        wait_exit(sim_, 5000);
        sim_ = -1;
    }
}

int DoorCall::finish(int timeout_ms) { return finish_all({this}, timeout_ms).front(); }

std::vector<int> DoorCall::finish_all(const std::vector<DoorCall*>& calls, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        bool all = true;
        for (DoorCall* c : calls) all = c->poll() && all;
        if (all) break;
        usleep(10'000);
    }
    std::vector<int> codes;
    for (DoorCall* c : calls) {
        c->stop_all();
        codes.push_back(c->exit_code_);
    }
    return codes;
}

void DoorCall::signal_door(int signo) {
    if (door_ > 0) kill(door_, signo);
}

void DoorCall::sysop_types(const std::string& bytes) {
    if (pty_ >= 0) [[maybe_unused]]
        ssize_t n = write(pty_, bytes.data(), bytes.size());
}

std::string DoorCall::host(const std::string& dos_path) const {
    return mkbbs::host_path(bbs, dos_path);
}
std::string DoorCall::modem_log() const { return read_file(dir_ / "modem.log"); }
std::string DoorCall::activity_log() const {
    return read_file(host(bbs.door_dir) + "/QUORIX10.LOG");
}
std::string DoorCall::error_log() const { return read_file(host(bbs.door_dir) + "/Quorix.Err"); }
std::string DoorCall::door_output() const { return read_file(dir_ / "door.out"); }
std::string DoorCall::screen() const { return read_file(dir_ / "screen.txt"); }
bool DoorCall::busy_file_left() const {
    return testing_support::host_exists(host(bbs.door_dir) + "/QRIXNODE.BSY");
}

}  // namespace e2e
