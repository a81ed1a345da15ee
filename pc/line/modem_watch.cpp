#include "pc/line/modem_watch.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace pc::line {

namespace {

constexpr int kLines = TIOCM_CD | TIOCM_DSR | TIOCM_CTS | TIOCM_RNG;
// What the thread adds to the wake descriptor's count: 1 for each change, kEnded once when it
// ends on its own.
constexpr std::uint64_t kChanged = 1;
constexpr std::uint64_t kEnded = std::uint64_t{1} << 32;

void on_stop_signal(int) {}

// The stop signal's handler, installed once: no SA_RESTART, so a blocked ioctl returns EINTR.
void install_stop_handler() {
    static const bool installed = [] {
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        return sigaction(ModemWatch::stop_signal(), &sa, nullptr) == 0;
    }();
    (void)installed;
}

long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1'000'000;
}

void tell(int wake_fd, std::uint64_t what) {
    [[maybe_unused]] const ssize_t n = write(wake_fd, &what, sizeof what);
}

bool same_lines_counts(const serial_icounter_struct& a, const serial_icounter_struct& b) {
    return a.cts == b.cts && a.dsr == b.dsr && a.rng == b.rng && a.dcd == b.dcd;
}

// Whether the thread may wait again, after a wake-up at now_ms: a driver that wakes it more
// than kMaxWakesPerSecond times within a second does not wait.
class WakeRate {
public:
    bool fine(long now_ms) {
        if (now_ms - since_ms_ >= 1000) {
            since_ms_ = now_ms;
            count_ = 0;
        }
        return ++count_ <= ModemWatch::kMaxWakesPerSecond;
    }

private:
    long since_ms_ = 0;
    int count_ = 0;
};

void* watch_lines(void* arg) {
    auto* shared = static_cast<ModemWatch::Shared*>(arg);
    sigset_t only_stop;
    sigfillset(&only_stop);
    sigdelset(&only_stop, ModemWatch::stop_signal());
    pthread_sigmask(SIG_SETMASK, &only_stop, nullptr);
    serial_icounter_struct seen = shared->counts;
    WakeRate rate;
    while (!shared->stop.load()) {
        // A change since the counts were last seen (between the start or a wake-up and this
        // wait) would wake no one: it is told before the thread waits.
        serial_icounter_struct now{};
        if (shared->has_counts && ioctl(shared->port_fd, TIOCGICOUNT, &now) == 0 &&
            !same_lines_counts(now, seen)) {
            seen = now;
            if (!rate.fine(monotonic_ms())) break;
            tell(shared->wake_fd, kChanged);
            continue;
        }
        const int r = ioctl(shared->port_fd, TIOCMIWAIT, kLines);
        if (shared->stop.load()) break;
        if (r != 0 && errno == EINTR) continue;
        if (r != 0 || !rate.fine(monotonic_ms())) break;
        if (shared->has_counts) ioctl(shared->port_fd, TIOCGICOUNT, &seen);
        tell(shared->wake_fd, kChanged);
    }
    if (!shared->stop.load()) tell(shared->wake_fd, kEnded);
    shared->done.store(true);
    return nullptr;
}

}  // namespace

int ModemWatch::stop_signal() { return SIGRTMIN + 4; }

ModemWatch::~ModemWatch() {
    stop();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool ModemWatch::start(int port_fd) {
    if (running_) return true;
    if (wake_fd_ < 0) wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) return false;
    (void)take();  // what an earlier thread told is old news
    shared_.port_fd = fcntl(port_fd, F_DUPFD_CLOEXEC, 3);
    if (shared_.port_fd < 0) return false;
    shared_.wake_fd = wake_fd_;
    // The counts as they stand before the line reads the lines, so that a change after that
    // read and before the thread first waits is told.
    shared_.has_counts = ioctl(shared_.port_fd, TIOCGICOUNT, &shared_.counts) == 0;
    shared_.stop.store(false);
    shared_.done.store(false);
    install_stop_handler();
    // The thread starts with every signal blocked and unblocks only its stop signal.
    sigset_t all, kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    running_ = pthread_create(&thread_, nullptr, watch_lines, &shared_) == 0;
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    if (!running_) {
        ::close(shared_.port_fd);
        shared_.port_fd = -1;
        return false;
    }
    starter_ = getpid();
    return true;
}

void ModemWatch::stop() {
    if (!running_) return;
    running_ = false;
    if (getpid() != starter_) {  // a forked child: the thread is the parent's
        ::close(shared_.port_fd);
        shared_.port_fd = -1;
        return;
    }
    shared_.stop.store(true);
    // A signal that comes before the thread is in its ioctl is spent on the way there, so
    // it is sent again until the thread has ended.
    while (!shared_.done.load()) {
        pthread_kill(thread_, stop_signal());
        const timespec pause{0, 200'000};
        nanosleep(&pause, nullptr);
    }
    pthread_join(thread_, nullptr);
    ::close(shared_.port_fd);
    shared_.port_fd = -1;
}

ModemWatch::News ModemWatch::take() {
    News news;
    std::uint64_t count = 0;
    if (wake_fd_ >= 0 && read(wake_fd_, &count, sizeof count) == sizeof count) {
        news.changed = (count % kEnded) != 0;
        news.ended = count >= kEnded;
    }
    return news;
}

}  // namespace pc::line
