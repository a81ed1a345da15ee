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

TtyLine::TtyLine(int fd) : stream_(fd) {}

TtyLine::~TtyLine() { close(); }

void TtyLine::close() { stream_.close(kCloseLingerMs); }

// The port has gone (a USB adapter pulled, the far end of a pseudo-terminal closed): the
// modem lines drop.
void TtyLine::check_gone() {
    if (!stream_.gone() || lines_ == ModemLines{}) return;
    lines_ = {};
    note_event();
}

std::uint8_t TtyLine::read_byte() {
    const auto b = static_cast<std::uint8_t>(rx_[rx_next_++]);
    if (rx_next_ == rx_.size()) {
        rx_.clear();
        rx_next_ = 0;
    }
    return b;
}

void TtyLine::write_byte(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    stream_.write(std::string_view(&c, 1));
    check_gone();
}

void TtyLine::set_dtr_rts(bool dtr, bool rts) {
    const int fd = stream_.fd();
    if (fd < 0 || !has_modem_lines_) return;
    int on = 0, off = 0;
    (dtr ? on : off) |= TIOCM_DTR;
    (rts ? on : off) |= TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &on);
    ioctl(fd, TIOCMBIC, &off);
}

void TtyLine::set_format(unsigned rate, const Frame&) {
    const int fd = stream_.fd();
    if (fd < 0) return;
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    const speed_t speed = nearest_speed(rate);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd, TCSADRAIN, &t);
}

short TtyLine::wait_events() const { return stream_.wait_events(); }

Micros TtyLine::next_due() const {
    return stream_.is_open() && has_modem_lines_ ? next_poll_ : kNever;
}

void TtyLine::read_modem_lines() {
    int bits = 0;
    if (!has_modem_lines_ || ioctl(stream_.fd(), TIOCMGET, &bits) != 0) return;
    lines_ = {(bits & TIOCM_CAR) != 0, (bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0,
              (bits & TIOCM_RNG) != 0};
}

void TtyLine::service(Micros now, bool readable) {
    if (!stream_.is_open()) return;
    if (readable) {
        rx_.erase(0, rx_next_);
        rx_next_ = 0;
        stream_.read(&rx_);
        stream_.flush();
        check_gone();
        if (!stream_.is_open()) return;
    }
    if (has_modem_lines_ && now >= next_poll_) {
        read_modem_lines();
        next_poll_ = now + kModemPollUs;
    }
}

}  // namespace pc::line
