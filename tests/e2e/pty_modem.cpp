#include "tests/e2e/pty_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace e2e {

namespace {

long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1'000'000'000L + ts.tv_nsec;
}

unsigned rate_of(speed_t speed) {
    static constexpr std::array<std::pair<speed_t, unsigned>, 17> kRates = {{{B50, 50},
                                                                             {B75, 75},
                                                                             {B110, 110},
                                                                             {B134, 134},
                                                                             {B150, 150},
                                                                             {B200, 200},
                                                                             {B300, 300},
                                                                             {B600, 600},
                                                                             {B1200, 1200},
                                                                             {B1800, 1800},
                                                                             {B2400, 2400},
                                                                             {B4800, 4800},
                                                                             {B9600, 9600},
                                                                             {B19200, 19200},
                                                                             {B38400, 38400},
                                                                             {B57600, 57600},
                                                                             {B115200, 115200}}};
    for (const auto& [code, rate] : kRates)
        if (code == speed) return rate;
    return 0;
}

pc::line::Frame frame_of(tcflag_t cflag) {
    pc::line::Frame f;
    switch (cflag & CSIZE) {
        case CS5: f.data_bits = 5; break;
        case CS6: f.data_bits = 6; break;
        case CS7: f.data_bits = 7; break;
        default: f.data_bits = 8; break;
    }
    using P = pc::line::Parity;
    if ((cflag & PARENB) == 0)
        f.parity = P::none;
    else if ((cflag & CMSPAR) != 0)
        f.parity = (cflag & PARODD) != 0 ? P::mark : P::space;
    else
        f.parity = (cflag & PARODD) != 0 ? P::odd : P::even;
    f.stop_bits = (cflag & CSTOPB) != 0 ? 2 : 1;
    return f;
}

}  // namespace

PtyModem::PtyModem(sim::CallScript script, const std::string& state_path)
    : modem_(std::move(script),
             [this](pc::Micros at, const std::string& text) {
                 char stamp[32];
                 std::snprintf(stamp, sizeof stamp, "%7.3f ", static_cast<double>(at) / 1e6);
                 log_ += stamp + text + "\n";
             }),
      state_path_(state_path) {
    const int fd = open(state_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, sizeof(SharedModemLines)) != 0)
        throw std::runtime_error("cannot make " + state_path);
    void* map = mmap(nullptr, sizeof(SharedModemLines), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) throw std::runtime_error("cannot map " + state_path);
    lines_ = static_cast<SharedModemLines*>(map);
    // The port as the BBS hands it over: DTR and RTS up; the modem's lines as the script
    // starts the call (a caller on line, or an idle modem).
    lines_->program.store(TIOCM_DTR | TIOCM_RTS);
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    tty_ = ptsname(master_);
    start_ns_ = monotonic_ns();
    modem_.start(0);
    store_modem_lines();
}

void PtyModem::store_modem_lines() {
    const pc::line::ModemLines l = modem_.lines();
    set_modem_lines(*lines_, (l.dcd ? TIOCM_CAR : 0) | (l.cts ? TIOCM_CTS : 0) |
                                 (l.dsr ? TIOCM_DSR : 0) | (l.ri ? TIOCM_RNG : 0));
}

PtyModem::~PtyModem() {
    if (master_ >= 0) close(master_);
    if (lines_ != nullptr) munmap(lines_, sizeof(SharedModemLines));
}

std::vector<std::string> PtyModem::door_environment(const std::string& shim_library) const {
    return {"LD_PRELOAD=" + shim_library, std::string(kShimTtyVariable) + "=" + tty_,
            std::string(kShimStateVariable) + "=" + state_path_};
}

pc::Micros PtyModem::now() const { return (monotonic_ns() - start_ns_) / 1000; }

void PtyModem::step() {
    const pc::Micros t = now();
    const int bits = lines_->program.load();
    if (bits != program_bits_) {
        program_bits_ = bits;
        modem_.set_dtr_rts(t, (bits & TIOCM_DTR) != 0, (bits & TIOCM_RTS) != 0);
    }
    termios tio{};
    if (tcgetattr(master_, &tio) == 0) {  // the master reports the door side's settings
        const unsigned rate = rate_of(cfgetospeed(&tio));
        const pc::line::Frame frame = frame_of(tio.c_cflag);
        if (rate != 0 && (rate != rate_ || !(frame == frame_))) {
            rate_ = rate;
            frame_ = frame;
            modem_.set_format(t, rate, frame);
        }
    }
    char buf[512];
    for (;;) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;  // nothing now, or no one has the door side open (EIO)
        bytes_from_program_ += static_cast<std::size_t>(n);
        for (ssize_t i = 0; i < n; ++i) modem_.from_program(t, static_cast<std::uint8_t>(buf[i]));
    }
    modem_.advance(now());
    std::string& out = modem_.to_program();
    if (!out.empty()) {
        const ssize_t n = write(master_, out.data(), out.size());
        if (n > 0) out.erase(0, static_cast<std::size_t>(n));
    }
    store_modem_lines();
}

bool PtyModem::serve_until(const std::function<bool()>& done, int timeout_ms) {
    const long until = monotonic_ns() + timeout_ms * 1'000'000L;
    while (!done()) {
        if (monotonic_ns() >= until) return false;
        step();
        // The door's DTR is seen within 2 ms; otherwise wait for its bytes or the modem.
        const pc::Micros due = modem_.next_due();
        const pc::Micros wait_us = std::clamp<pc::Micros>(due - now(), 0, 2000);
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, static_cast<int>((wait_us + 999) / 1000));
    }
    step();
    return true;
}

}  // namespace e2e
