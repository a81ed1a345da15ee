#include "pc/line/tty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc::line {

namespace {

struct Speed {
    unsigned rate;
    speed_t code;
};
constexpr std::array<Speed, 17> kSpeeds = {{{50, B50},
                                            {75, B75},
                                            {110, B110},
                                            {134, B134},
                                            {150, B150},
                                            {200, B200},
                                            {300, B300},
                                            {600, B600},
                                            {1200, B1200},
                                            {1800, B1800},
                                            {2400, B2400},
                                            {4800, B4800},
                                            {9600, B9600},
                                            {19200, B19200},
                                            {38400, B38400},
                                            {57600, B57600},
                                            {115200, B115200}}};

// The standard rate nearest to rate (by ratio, as a UART's clock error is measured).
speed_t nearest_speed(unsigned rate) {
    const Speed* best = &kSpeeds[0];
    double best_error = 1e9;
    for (const Speed& s : kSpeeds) {
        const double error = rate > s.rate ? double(rate) / s.rate : double(s.rate) / rate;
        if (error < best_error) {
            best_error = error;
            best = &s;
        }
    }
    return best->code;
}

}  // namespace

std::unique_ptr<TtyLine> TtyLine::open(const std::string& device, std::string* error) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot open ") + device + ": " + std::strerror(errno);
        return nullptr;
    }
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        *error = device + " is not a serial port: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        *error =
            std::string("cannot get ") + device + " for this node alone: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    cfmakeraw(&t);
    t.c_cflag &= ~(HUPCL | CRTSCTS | CSTOPB | PARENB | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        *error = std::string("cannot set up ") + device + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    auto line = std::unique_ptr<TtyLine>(new TtyLine(fd));
    int bits = 0;
    line->has_modem_lines_ = ioctl(fd, TIOCMGET, &bits) == 0;
    line->read_modem_lines();
    return line;
}

TtyLine::TtyLine(int fd) : fd_(fd) {}

TtyLine::~TtyLine() { close(); }

void TtyLine::close() {
    if (fd_ < 0) return;
    flush();
    ::close(fd_);
    fd_ = -1;
}

void TtyLine::lost() {
    ::close(fd_);
    fd_ = -1;
    lines_ = {};
    tx_.clear();
}

std::uint8_t TtyLine::read_byte() {
    const std::uint8_t b = rx_.front();
    rx_.pop_front();
    return b;
}

void TtyLine::write_byte(std::uint8_t byte) {
    if (fd_ < 0) return;
    tx_.push_back(static_cast<char>(byte));
    flush();
}

void TtyLine::flush() {
    while (fd_ >= 0 && !tx_.empty()) {
        const ssize_t n = ::write(fd_, tx_.data(), tx_.size());
        if (n > 0) {
            tx_.erase(0, static_cast<std::size_t>(n));
        } else {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) lost();
            return;
        }
    }
}

void TtyLine::set_dtr_rts(bool dtr, bool rts) {
    if (fd_ < 0 || !has_modem_lines_) return;
    int on = 0, off = 0;
    (dtr ? on : off) |= TIOCM_DTR;
    (rts ? on : off) |= TIOCM_RTS;
    ioctl(fd_, TIOCMBIS, &on);
    ioctl(fd_, TIOCMBIC, &off);
}

void TtyLine::set_format(unsigned rate, const Frame&) {
    if (fd_ < 0) return;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;
    const speed_t speed = nearest_speed(rate);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd_, TCSADRAIN, &t);
}

short TtyLine::wait_events() const { return tx_.empty() ? POLLIN : POLLIN | POLLOUT; }

Micros TtyLine::next_due() const { return fd_ >= 0 && has_modem_lines_ ? next_poll_ : kNever; }

void TtyLine::read_modem_lines() {
    int bits = 0;
    if (!has_modem_lines_ || ioctl(fd_, TIOCMGET, &bits) != 0) return;
    lines_ = {(bits & TIOCM_CAR) != 0, (bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0,
              (bits & TIOCM_RNG) != 0};
}

void TtyLine::service(Micros now, bool readable) {
    if (fd_ < 0) return;
    if (readable) {
        std::array<std::uint8_t, 512> buf;
        for (;;) {
            const ssize_t n = ::read(fd_, buf.data(), buf.size());
            if (n > 0) {
                rx_.insert(rx_.end(), buf.begin(), buf.begin() + n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // End of file or an error other than "nothing now": the port has gone (a USB
            // adapter pulled, the far end of a pseudo-terminal closed).
            if (n == 0 || errno != EAGAIN) {
                lost();
                note_event();
                return;
            }
            break;
        }
        flush();
    }
    if (has_modem_lines_ && now >= next_poll_) {
        read_modem_lines();
        next_poll_ = now + kModemPollUs;
    }
}

}  // namespace pc::line
