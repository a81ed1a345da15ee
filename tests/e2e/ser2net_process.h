// Debian's ser2net run by a test, with the deployment page's configuration
// (contrib/ser2net.yaml, testing_support::ser2net_config) on a free port in front of a device:
// for as long as the object lives, stopped with SIGTERM and reaped when it goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"

namespace e2e {

class Ser2netProcess {
public:
    static constexpr const char* kProgram = "/usr/sbin/ser2net";
    // Whether ser2net is installed (the Debian package ser2net).
    static bool installed() { return access(kProgram, X_OK) == 0; }

    // Serves device on 127.0.0.1:port(), its configuration and its output in dir, with the
    // environment's settings added to its own (the modem-lines library of a pty).
    Ser2netProcess(const std::string& dir, const std::string& device,
                   const std::vector<std::string>& environment)
        : port_(testing_support::free_loopback_port()), output_(dir + "/ser2net.out") {
        const std::string config = dir + "/ser2net.yaml";
        testing_support::write_file(config, testing_support::ser2net_config(port_, device));
        pid_ = fork();
        if (pid_ == 0) {
            const int out = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
            execl(kProgram, kProgram, "-n", "-d", "-c", config.c_str(), nullptr);
            _exit(127);
        }
    }
    ~Ser2netProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    int port() const { return port_; }
    // What ser2net wrote to its standard output and error.
    std::string output() const { return testing_support::read_file(output_); }

private:
    int port_;
    std::string output_;
    pid_t pid_ = -1;
};

}  // namespace e2e
