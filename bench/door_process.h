// Running the built programs from a benchmark: a sample BBS tree by mkbbs in a directory of
// its own, a program spawned with its output gone and its environment set, and its end
// with the resources it used (wait4).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

inline std::string make_temp_dir() {
    char name[] = "/tmp/quorix-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return name;
}

// Starts argv[0] in dir (the benchmark's own when empty) with env added to its environment,
// its standard streams on /dev/null.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& dir) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(120);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// Waits for the program's end; its exit code (-1 when a signal ended it), what it used in
// *usage.
inline int wait_for(pid_t pid, rusage* usage) {
    int status = 0;
    wait4(pid, &status, 0, usage);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The CPU time (user and system) of a usage, in seconds.
inline double cpu_seconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// mkbbs's sample BBS as drive C: under a new directory (dir/c); the directory.
inline std::string write_sample_tree(const std::string& mkbbs_program) {
    const std::string dir = make_temp_dir();
    mkdir((dir + "/c").c_str(), 0755);
    const pid_t mk = spawn({mkbbs_program, "--sample", "--drive", "C:" + dir + "/c"}, {}, "");
    rusage u{};
    if (wait_for(mk, &u) != 0) std::abort();
    return dir;
}

}  // namespace bench
