// A pseudo-terminal pair held by a test: the master end, where the far side (a caller's
// modem, a BBS) would be, and the device the program under test opens.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testing_support {

// `stty -g` of a terminal device, as another program (the BBS, the sysop) reads it: what
// a program that shares the device must leave as it found it.
inline std::string stty_g(const std::string& device) {
    std::string out;
    FILE* p = popen(("stty -g -F " + device + " 2>&1").c_str(), "r");
    if (p == nullptr) return "stty did not start";
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    return out;
}

class Pty {
public:
    explicit Pty(int master_flags = 0) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | master_flags);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            device_ = ptsname(master_);
    }
    ~Pty() {
        if (master_ >= 0) close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_; }
    // The terminal's device ("/dev/pts/N"); empty when no pair could be had.
    const std::string& device() const { return device_; }

private:
    int master_ = -1;
    std::string device_;
};

}  // namespace testing_support
