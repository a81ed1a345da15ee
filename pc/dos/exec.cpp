#include "pc/dos/exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/child_wait/child_wait.h"
#include "pc/clock/clock.h"
#include "pc/dos/dos.h"
#include "pc/hw/hw.h"
#include "pc/line/line.h"
#include "pc/messages/console_messages.h"
#include "pc/scheduler/scheduler.h"

extern char** environ;

namespace pc::dos {

namespace {

std::uint16_t g_exit_word = 0;

// The DOS error of a start the host refused.
int start_error(int host_errno) {
    switch (host_errno) {
        case ENOENT: return kFileNotFound;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG: return kPathNotFound;
        case ENOMEM:
        case EAGAIN:
        case E2BIG:
        case EMFILE:
        case ENFILE: return kNotEnoughMemory;
        case ENOEXEC: return kInvalidFormat;
        default: return kAccessDenied;
    }
}

// The command tail's words, split at blanks and tabs.
std::vector<std::string> tail_words(std::string_view tail) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : tail) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// A word as the host program gets it: an existing file that DOS finds by that name as its
// host path, anything else as it is (a switch starting with "-" always as it is).
std::string host_word(const std::string& word) {
    if (word.starts_with('-')) return word;
    const HostPath p = resolve(word);
    struct stat st {};
    if (p.error != kOk || !p.exists || stat(p.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return word;
    // The file by the name DOS found it under: a link (inside the drive map) stays a link,
    // so the program sees the name it was given.
    return p.entry;
}

// The termination word for a wait status.
std::uint16_t termination_word(int status) {
    if (status != -1 && WIFEXITED(status)) return static_cast<std::uint16_t>(WEXITSTATUS(status));
    const int signo = status != -1 && WIFSIGNALED(status) ? WTERMSIG(status) : 0xFF;
    return static_cast<std::uint16_t>(kEndCtrlC << 8 | (signo & 0xFF));
}

// The child's standard error, kept as console messages: each line as a terminal would
// show it (the text after its last CR, so a progress count rewritten in place leaves its
// last state).
class ErrorLines {
public:
    ~ErrorLines() {
        if (read_end_ >= 0) ::close(read_end_);
        if (write_end_ >= 0) ::close(write_end_);
    }
    bool open() {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) return false;
        read_end_ = p[0];
        write_end_ = p[1];
        fcntl(read_end_, F_SETFL, fcntl(read_end_, F_GETFL) | O_NONBLOCK);
        return true;
    }
    int child_end() const { return write_end_; }
    void child_started() {
        ::close(write_end_);
        write_end_ = -1;
    }
    void wait_fds(std::vector<WaitFd>* fds) const {
        if (read_end_ >= 0) fds->push_back({read_end_, POLLIN});
    }
    void take() {
        char buf[4096];
        ssize_t n = -1;
        while (read_end_ >= 0 && (n = ::read(read_end_, buf, sizeof buf)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == '\n') {
                    end_line();
                } else if (buf[i] == '\r') {
                    line_.clear();
                } else {
                    line_ += buf[i];
                }
            }
        }
        // Every writer has gone (the child closed its standard error): nothing more can
        // come, and a pipe at its end polls ready for ever, so it leaves the wait.
        if (n == 0) {
            ::close(read_end_);
            read_end_ = -1;
        }
    }
    void finish() {
        take();
        end_line();
    }

private:
    void end_line() {
        while (!line_.empty() && line_.back() == ' ') line_.pop_back();
        if (!line_.empty()) console_message(line_);
        line_.clear();
    }
    int read_end_ = -1;
    int write_end_ = -1;
    std::string line_;
};

// What the machine serves while the child runs: the lent line and the error lines.
class ExecWatch : public ChildWatch {
public:
    ExecWatch(line::LineLoan* loan, ErrorLines* errors) : loan_(loan), errors_(errors) {}
    void wait_fds(std::vector<WaitFd>* fds) const override {
        if (loan_ != nullptr) loan_->wait_fds(fds);
        if (errors_ != nullptr) errors_->wait_fds(fds);
    }
    Micros next_due() const override { return loan_ != nullptr ? loan_->next_due() : kNever; }
    void service(Micros now) override {
        if (loan_ != nullptr) loan_->service(now);
        if (errors_ != nullptr) errors_->take();
    }
    void child_ended() override {
        if (loan_ != nullptr) loan_->child_ended();
        if (errors_ != nullptr) errors_->finish();
    }

private:
    line::LineLoan* loan_;
    ErrorLines* errors_;
};

// Starts the program; the process id, or -1 with errno's DOS error in *error.
pid_t spawn(const std::string& path, const std::vector<std::string>& words, int io_fd, int error_fd,
            int* error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, io_fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, io_fd, STDOUT_FILENO);
    if (error_fd >= 0) posix_spawn_file_actions_adddup2(&actions, error_fd, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // The child starts with the signals as a program started from a shell has them: the
    // machine ignores SIGPIPE, which a child would inherit.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int signo : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, signo);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        *error = start_error(rc);
        return -1;
    }
    return pid;
}

// A descriptor number above the standard three (the dup2 onto 0 and 1 must not meet it).
int above_standard(int fd, int* owned) {
    if (fd > STDERR_FILENO) return fd;
    *owned = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    return *owned;
}

// The program's file as DOS finds it: kOk with its host path in *p, else the DOS error of
// the start (a program must be a regular file).
int find_program(std::string_view program, HostPath* p) {
    *p = resolve(program);
    struct stat st {};
    if (p->error != kOk) return p->error;
    if (!p->exists || stat(p->path.c_str(), &st) != 0) return kFileNotFound;
    if (!S_ISREG(st.st_mode)) return kAccessDenied;
    return kOk;
}

// The command tail's words as the host program gets them.
std::vector<std::string> host_words(std::string_view command_tail) {
    std::vector<std::string> words;
    for (const std::string& w : tail_words(command_tail)) words.push_back(host_word(w));
    return words;
}

// The child's standard input and output: the line of the port, lent to it, or /dev/null
// where the port has no line.
class ChildLine {
public:
    ~ChildLine() { close_spares(); }
    // kOk, or the DOS error when the port's line cannot be lent.
    int open(int line_port) {
        if (line::Line* wired = com_line(line_port)) {
            std::string why;
            loan_ = wired->lend(&why);
            if (!loan_) {
                program_message("COM" + std::to_string(line_port) +
                                " cannot be lent to the program: " + why);
                return kNotEnoughMemory;
            }
            fd_ = loan_->child_fd();
        } else {
            fd_ = null_fd_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        }
        fd_ = above_standard(fd_, &extra_fd_);
        return kOk;
    }
    // The descriptor for the child's standard input and output; -1 when none could be had.
    int fd() const { return fd_; }
    line::LineLoan* loan() const { return loan_.get(); }
    // The descriptors only the start needed, closed once the child has its own.
    void close_spares() {
        if (extra_fd_ >= 0) ::close(extra_fd_);
        if (null_fd_ >= 0) ::close(null_fd_);
        extra_fd_ = null_fd_ = -1;
    }

private:
    std::unique_ptr<line::LineLoan> loan_;
    int fd_ = -1;
    int null_fd_ = -1;
    int extra_fd_ = -1;
};

// Starts the program on the line, its standard error into `errors` when they are kept; the
// process id, or -1 with the DOS error in *error. The line and the error lines learn
// whether the child started.
pid_t start_child(const std::string& path, const std::vector<std::string>& words,
                  ChildLine& line, ErrorLines* errors, int* error) {
    pid_t pid = -1;
    if (line.fd() < 0)
        *error = kNotEnoughMemory;
    else
        pid = spawn(path, words, line.fd(), errors != nullptr ? errors->child_end() : -1, error);
    line.close_spares();
    if (pid < 0) {
        if (line.loan() != nullptr) line.loan()->child_ended();
        return -1;
    }
    if (line.loan() != nullptr) line.loan()->child_started();
    if (errors != nullptr) errors->child_started();
    return pid;
}

}  // namespace

void exec(std::string_view program, std::string_view command_tail, int line_port) {
    HostPath p;
    if (const int e = find_program(program, &p); e != kOk) {
        set_dos_error(e);
        return;
    }
    const std::vector<std::string> words = host_words(command_tail);

    delay_ms(kLoadTimeMs);

    ChildLine line;
    if (const int e = line.open(line_port); e != kOk) {
        set_dos_error(e);
        return;
    }
    ErrorLines errors;
    ErrorLines* kept = console_messages_held() && errors.open() ? &errors : nullptr;
    int error = kOk;
    const pid_t pid = start_child(p.entry, words, line, kept, &error);
    if (pid < 0) {
        set_dos_error(error);
        return;
    }
    ExecWatch watch(line.loan(), kept);
    g_exit_word = termination_word(wait_for_child(pid, watch));
    set_dos_error(kOk);
}

std::uint16_t dos_exit_code() { return g_exit_word; }

}  // namespace pc::dos
