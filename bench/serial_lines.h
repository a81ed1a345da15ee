// The three kinds of line a benchmark can wire COM2 to, each with its far end: a sim line,
// a pseudo-terminal (tty) and the modem simulator in a thread of its own (rfc2217).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "pc/devices/devices.h"
#include "pc/hw/hw.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "sim/sim_line.h"
#include "tools/modemsim/simulator.h"

namespace bench {

enum Kind { kSim, kTty, kRfc2217 };
inline const char* kind_name(int kind) {
    return kind == kSim ? "sim" : kind == kTty ? "tty" : "rfc2217";
}

// Boots the machine (real clock) with COM2 on a line of that kind and installs the driver
// at `rate`; the far end lives as long as the object. The modem simulator of an rfc2217
// line plays `script`.
class WiredPort {
public:
    WiredPort(int kind, std::uint32_t rate, sim::CallScript script = {}) {
        pc::Settings s;
        if (kind == kSim) {
            sim::wire_sim_line(2);
        } else if (kind == kTty) {
            master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            grantpt(master_);
            unlockpt(master_);
            s.com[1] = std::string("tty:") + ptsname(master_);
        } else {
            sim_ =
                std::make_unique<modemsim::Simulator>(std::move(script), [](const std::string&) {});
            std::string error;
            const int port = sim_->listen(0, &error);
            server_ = std::thread([this] { sim_->run(); });
            s.com[1] = "rfc2217:127.0.0.1:" + std::to_string(port);
        }
        pc::boot(s);
        serial::InstallResult result{99};
        serial::com_install(2, result);
        if (result != serial::InstallResult::installed) std::abort();
        serial::com_set_baud(rate);
        serial::com_set_format(serial::FrameKind::data8_no_parity, 1);
    }
    ~WiredPort() {
        serial::com_remove();
        pc::machine_shutdown();  // closes the line: the simulator's call is over
        if (server_.joinable()) server_.join();
        if (master_ >= 0) close(master_);
    }
    // Drains what reached the pseudo-terminal, so its buffer never fills.
    void drain() {
        char buf[4096];
        while (master_ >= 0 && read(master_, buf, sizeof buf) > 0) {
        }
    }

private:
    int master_ = -1;
    std::unique_ptr<modemsim::Simulator> sim_;
    std::thread server_;
};

// CPU time of this thread, in microseconds.
inline double thread_cpu_us() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

}  // namespace bench
