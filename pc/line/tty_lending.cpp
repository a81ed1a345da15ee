// The tty line lent to a child program: the device itself becomes the child's standard
// input and output.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/clock/clock.h"
#include "pc/line/tty_line.h"

namespace pc::line {

// The port as the door had it, kept while the child has it, and put back after.
class TtyLoan : public LineLoan {
public:
    TtyLoan(TtyLine& line, const termios& settings, int flags)
        : line_(line), settings_(settings), flags_(flags) {}
    ~TtyLoan() override { child_ended(); }

    int child_fd() const override { return line_.stream_.fd(); }

    void child_ended() override {
        if (ended_) return;
        ended_ = true;
        const int fd = line_.stream_.fd();
        if (fd < 0) return;
        fcntl(fd, F_SETFL, flags_);
        tcsetattr(fd, TCSANOW, &settings_);
        // What the child left unread is its own talk, not the door's.
        tcflush(fd, TCIFLUSH);
        line_.rx_.clear();
        // The lines may have changed while the child had the port.
        line_.watch_modem_lines(pc::now_us());
    }

private:
    TtyLine& line_;
    termios settings_;
    int flags_;
    bool ended_ = false;
};

std::unique_ptr<LineLoan> TtyLine::lend(std::string* error) {
    const int fd = stream_.fd();
    if (fd < 0) {
        *error = "the serial port has gone";
        return nullptr;
    }
    // What the UART sent before the child goes out before the child's first byte.
    if (!stream_.drain(kCloseLingerMs)) {
        *error = "the serial port does not take what the door sent";
        return nullptr;
    }
    termios settings{};
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || tcgetattr(fd, &settings) != 0) {
        *error = std::string("cannot hand the serial port over: ") + std::strerror(errno);
        return nullptr;
    }
    // The program is started from a machine of one thread; nothing reads the modem lines
    // while it has the port.
    watch_.stop();
    // The child's reads wait for a byte, as on any terminal: the door polls its own reads
    // (no wait, no minimum), and a program reading that way would take "nothing yet" for
    // the end of its input.
    termios for_child = settings;
    for_child.c_cc[VMIN] = 1;
    for_child.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &for_child) != 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int why = errno;
        tcsetattr(fd, TCSANOW, &settings);
        watch_modem_lines(pc::now_us());
        *error = std::string("cannot hand the serial port over: ") + std::strerror(why);
        return nullptr;
    }
    // Bytes read from the device that the UART has not taken cannot be given back to it.
    rx_.clear();
    return std::make_unique<TtyLoan>(*this, settings, flags);
}

}  // namespace pc::line
