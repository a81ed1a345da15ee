#include "pc/line/tty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pc/clock/clock.h"
#include "pc/line/uucp_lock.h"
#include "pc/messages/console_messages.h"
#include "pc/scheduler/scheduler.h"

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

// Whether a process other than this one has the tty open: a descriptor of it under
// /proc/PID/fd. Processes of other users cannot be looked into and count as not holding it.
bool open_elsewhere(int fd) {
    struct stat mine {};
    if (fstat(fd, &mine) != 0) return false;
    const std::string self = std::to_string(getpid());
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = proc.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        std::error_code fd_ec;
        for (const auto& entry : std::filesystem::directory_iterator(proc.path() / "fd", fd_ec)) {
            struct stat st {};
            if (stat(entry.path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == mine.st_rdev)
                return true;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<TtyLine> TtyLine::open(const std::string& device, std::string* error) {
    // The lock first: a port that another program holds is not touched at all.
    UucpLock lock;
    std::string why;
    std::string lock_told;
    switch (lock.acquire(device, uucp_lock_dir(), &why)) {
        case UucpLock::Outcome::refused: *error = device + " is " + why; return nullptr;
        case UucpLock::Outcome::no_lock:
            pc::program_message(device + ": used without a lock: " + why);
            lock_told = "used without a lock: " + why;
            break;
        case UucpLock::Outcome::taken:
            lock_told = "its lock " + lock.path() + " made for this run";
            break;
        case UucpLock::Outcome::ancestor:
            lock_told = "its lock " + uucp_lock_path(device, uucp_lock_dir()) +
                        " is held by the program that started this one";
            break;
    }
    // O_NONBLOCK: the open does not wait for a carrier, and the descriptor stays
    // non-blocking, which the descriptor stream needs. It belongs to this descriptor alone,
    // not to the tty the BBS shares.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot open ") + device + ": " + std::strerror(errno);
        return nullptr;
    }
    termios found{};
    if (tcgetattr(fd, &found) != 0) {
        *error = device + " is not a serial port: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // An exclusive flag already set is the BBS's: it stays, and stays set after the run.
    int exclusive = 0;
    const bool was_exclusive = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    if (!was_exclusive && ioctl(fd, TIOCEXCL) != 0) {
        *error =
            std::string("cannot get ") + device + " for this node alone: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    termios t = found;
    cfmakeraw(&t);
    t.c_cflag &= ~(HUPCL | CRTSCTS | CSTOPB | PARENB | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        *error = std::string("cannot set up ") + device + ": " + std::strerror(errno);
        if (!was_exclusive) ioctl(fd, TIOCNXCL);
        ::close(fd);
        return nullptr;
    }
    auto line = std::unique_ptr<TtyLine>(new TtyLine(fd));
    line->device_ = device;
    line->found_ = found;
    line->took_exclusive_ = !was_exclusive;
    line->opener_ = getpid();
    line->lock_ = std::move(lock);
    int bits = 0;
    line->has_modem_lines_ = ioctl(fd, TIOCMGET, &bits) == 0;
    line->found_controls_ = bits & (TIOCM_DTR | TIOCM_RTS);
    line->reached_ = device + " opened; " + lock_told;
    if (!line->has_modem_lines_)
        line->reached_ +=
            "; it has no modem lines (a pseudo-terminal, or a port without them): "
            "DCD, DSR and CTS read as up";
    line->watch_modem_lines(pc::now_us());
    return line;
}

TtyLine::TtyLine(int fd) : stream_(fd) {}

TtyLine::~TtyLine() { close(); }

// Power-down: what is queued goes out at the door's rate, then the tty gets back the
// settings found at open and loses the exclusive flag the door took, the descriptor is
// closed, and the lock file the door made is removed. DTR stays as the program left it,
// unless the program asked for DTR and RTS as they were found (give_back_controls_as_found).
// A forked child that ends through here (a program start that failed before its exec)
// only closes its copy of the descriptor: the tty stays the door's.
void TtyLine::close() {
    watch_.stop();
    const int fd = stream_.fd();
    if (fd >= 0 && getpid() == opener_) {
        stream_.drain(kCloseLingerMs);
        if (controls_back_ && has_modem_lines_) {
            int on = found_controls_;
            int off = (TIOCM_DTR | TIOCM_RTS) & ~found_controls_;
            ioctl(fd, TIOCMBIS, &on);
            ioctl(fd, TIOCMBIC, &off);
        }
        const termios restored = restored_settings(fd);
        tcsetattr(fd, TCSADRAIN, &restored);
        if (took_exclusive_) ioctl(fd, TIOCNXCL);
    }
    stream_.close();
    lock_.release();
}

// The settings found at open, made safe for the door's close: the close hangs up when it
// is the tty's last one and HUPCL is set, so HUPCL comes back only while another process
// holds the tty open (the BBS's own close hangs up then, as it asked); and a rate of 0
// would drop DTR at once, so the door's rate stays then.
termios TtyLine::restored_settings(int fd) const {
    termios t = found_;
    if ((t.c_cflag & HUPCL) != 0 && !open_elsewhere(fd)) t.c_cflag &= ~HUPCL;
    if (cfgetospeed(&t) == B0) {
        termios now{};
        if (tcgetattr(fd, &now) == 0) {
            cfsetispeed(&t, cfgetispeed(&now));
            cfsetospeed(&t, cfgetospeed(&now));
        }
    }
    return t;
}

// The port has gone (a USB adapter pulled, the far end of a pseudo-terminal closed): the
// modem lines drop.
void TtyLine::check_gone() {
    if (!stream_.gone()) return;
    watch_.stop();
    if (lines_.lose_far_end()) note_event();
}

std::string TtyLine::trouble() const {
    if (!stream_.gone()) return {};
    const std::string& cause = stream_.gone_cause();
    return device_ + " went away (" + (cause == "end of file" ? "hung up" : cause) + ")";
}

void TtyLine::write_bytes(std::string_view bytes) {
    stream_.write(bytes);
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

void TtyLine::set_format(unsigned rate, const Frame& frame) {
    rx_.set_rate(rate, frame);
    const int fd = stream_.fd();
    if (fd < 0) return;
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    const speed_t speed = nearest_speed(rate);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    switch (frame.data_bits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        default: t.c_cflag |= CS8; break;
    }
    switch (frame.parity) {
        case Parity::none: break;
        case Parity::odd: t.c_cflag |= PARENB | PARODD; break;
        case Parity::even: t.c_cflag |= PARENB; break;
        case Parity::mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case Parity::space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    if (frame.stop_bits == 2) t.c_cflag |= CSTOPB;
    tcsetattr(fd, TCSADRAIN, &t);
}

short TtyLine::wait_events() const { return stream_.wait_events(); }

Micros TtyLine::next_due() const { return stream_.is_open() && polling_ ? next_poll_ : kNever; }

void TtyLine::read_modem_lines() {
    int bits = 0;
    if (!has_modem_lines_ || ioctl(stream_.fd(), TIOCMGET, &bits) != 0) return;
    lines_ = {(bits & TIOCM_CAR) != 0, (bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0,
              (bits & TIOCM_RNG) != 0};
}

// The watch starts before the lines are read, so a change while it starts is read too.
void TtyLine::watch_modem_lines(Micros now) {
    if (has_modem_lines_ && !polling_ && !watch_.start(stream_.fd())) poll_modem_lines(now);
    read_modem_lines();
}

void TtyLine::poll_modem_lines(Micros now) {
    watch_.stop();
    polling_ = true;
    next_poll_ = now;
}

int TtyLine::helper_fd() const {
    return stream_.is_open() && watch_.running() ? watch_.wake_fd() : -1;
}

// The watch's news: a change (the lines are read), or its end. A watch that ended on a port
// whose lines can still be read means a driver that cannot report changes: the lines are
// read on a clock from now on. One whose lines cannot be read any more has lost its port.
void TtyLine::helper_ready(Micros now) {
    const ModemWatch::News news = watch_.take();
    if (!stream_.is_open()) return;
    if (news.ended) {
        int bits = 0;
        if (ioctl(stream_.fd(), TIOCMGET, &bits) == 0) {
            poll_modem_lines(now);
        } else {
            watch_.stop();
            if (lines_.lose_far_end()) note_event();
            return;
        }
    }
    if (news.changed || news.ended) read_modem_lines();
}

std::string TtyLine::notice() const {
    if (!polling_) return {};
    return "does not report modem-line changes: they are read " +
           std::to_string(1'000'000 / kModemPollUs) + " times a second";
}

void TtyLine::service(Micros now, bool readable) {
    if (!stream_.is_open()) return;
    if (readable) {
        in_.clear();
        stream_.read(&in_);
        rx_.put(in_);
        stream_.flush();
        check_gone();
        if (!stream_.is_open()) return;
    }
    if (polling_ && now >= next_poll_) {
        read_modem_lines();
        next_poll_ = now + kModemPollUs;
    }
}

}  // namespace pc::line
