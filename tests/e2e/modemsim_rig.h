// modemsim started by a test, in front of the machine's rfc2217 line on COM2, driven through
// the serial driver as the door drives it; and modemsim run as a program to its end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc/devices/devices.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "tests/e2e/process.h"
#include "tests/support/temp_dir.h"

namespace modemsim_rig {

class ModemSimRig : public ::testing::Test {
protected:
    // Starts modemsim with the script statements and wires COM2 to it at the rate. With
    // terminal, modemsim's caller is at a terminal: keys() types on it, what it shows goes
    // to dir_ / "screen", and modemsim runs in dir_ (where its rz puts a download).
    void start(const std::vector<std::string>& statements, unsigned rate, bool terminal = false) {
        std::vector<std::string> argv = {MODEMSIM_PROGRAM, "--port-file", dir_ / "port", "--log",
                                         log_};
        for (const std::string& s : statements) {
            argv.push_back("-e");
            argv.push_back(s);
        }
        if (terminal) {
            argv.push_back("--terminal");
            int keys[2];
            ASSERT_EQ(pipe(keys), 0);
            pid_ = e2e::start_at_terminal(argv, keys[0], keys[1], dir_ / "screen", dir_ / "out",
                                          dir_.path());
            close(keys[0]);
            keys_ = keys[1];
        } else {
            pid_ = e2e::start(argv, dir_ / "out");
        }
        const std::string port = e2e::listening_port(dir_ / "port");
        ASSERT_FALSE(port.empty()) << testing_support::read_file(dir_ / "out");
        pc::Settings s;
        s.com[1] = "rfc2217:127.0.0.1:" + port;
        pc::boot(s);
        serial::InstallResult result{99};
        serial::com_install(2, result);
        ASSERT_EQ(result, serial::InstallResult::installed);
        serial::com_set_baud(rate);
        serial::com_set_format(serial::FrameKind::data8_no_parity, 1);
    }
    // Hangs up the connection as the program's end does; modemsim's exit code (its
    // standard output and error are in dir_ / "out").
    int finish(unsigned wait_ms = 5000) {
        serial::com_remove();
        pc::machine_shutdown();
        const int code = e2e::wait_exit(pid_, wait_ms);
        pid_ = -1;
        return code;
    }
    void TearDown() override {
        serial::com_remove();
        if (keys_ >= 0) close(keys_);
        if (pid_ > 0) e2e::stop(pid_);
    }
    // The caller at the terminal types text.
    void keys(const std::string& text) {
        ASSERT_EQ(write(keys_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        pc::delay_ms(100);
    }
    // Reads what arrives until `text` has come, or ms pass.
    std::string read_until(const std::string& text, unsigned ms = 3000) {
        std::string got;
        for (unsigned i = 0; i < ms && got.find(text) == std::string::npos; ++i) {
            while (serial::com_rx_waiting()) got.push_back(static_cast<char>(serial::com_read()));
            if (got.find(text) == std::string::npos) pc::delay_ms(1);
        }
        return got;
    }
    testing_support::TempDir dir_;
    std::string log_ = dir_ / "modemsim.log";
    pid_t pid_ = -1;
    int keys_ = -1;
};

// Runs modemsim with args until it exits; its exit code, standard output and error.
using e2e::ProgramRun;
inline ProgramRun run_modemsim(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {MODEMSIM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::run(argv);
}

}  // namespace modemsim_rig
