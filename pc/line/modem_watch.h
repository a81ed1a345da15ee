// A serial port's modem-line changes, learnt without a clock: a helper thread of the tty line
// blocks in TIOCMIWAIT until DCD, DSR, CTS or RI changes, and makes the watch's wake
// descriptor (an eventfd) readable. The machine polls that descriptor beside the port's own,
// reads the lines (TIOCMGET) when it polls readable, and so sleeps while nothing changes.
//
// What binds the thread:
// - It blocks every signal but kStopSignal (a real-time signal), so SIGINT, SIGTERM and SIGHUP
//   reach the machine's own thread and wake its wait as before.
// - It touches no machine state. It has a descriptor of the port of its own (a dup, so a
//   stream that closes the port's descriptor never leaves the thread on a reused number), the
//   wake descriptor, and the watch's stop flag; it writes nothing but the wake descriptor.
// - stop() ends it: closing a descriptor does not wake TIOCMIWAIT, but a signal does, so
//   stop() sets the stop flag and sends kStopSignal to the thread (its handler installed
//   without SA_RESTART, so the ioctl returns EINTR) until the thread has ended, then joins
//   it. The tty line stops its watch before power-down restores the tty, before it lends the
//   port to a child program (so DOS Exec starts its program from a machine of one thread),
//   and when the port has gone; it starts it again when the loan ends.
// - Only the process that started the thread stops it: a forked child has no such thread
//   and only forgets it.
//
// A change that comes after a wake-up (or the start) and before the next TIOCMIWAIT begins
// wakes nobody; where the port keeps interrupt counters (TIOCGICOUNT) the thread compares
// them with those it last saw before each wait and tells such a change too. The machine reads
// the lines after each wake-up, so it sees every change made before then.
//
// A port whose driver cannot wait for changes (some USB adapters answer TIOCMIWAIT with an
// error), a driver that returns from it without end, or a thread that cannot be started:
// the thread ends and says so through the wake descriptor (take() gives ended), and the
// line falls back to reading the lines on a clock.
#pragma once

#include <linux/serial.h>
#include <pthread.h>

#include <atomic>

namespace pc::line {

class ModemWatch {
public:
    ModemWatch() = default;
    ~ModemWatch();
    ModemWatch(const ModemWatch&) = delete;
    ModemWatch& operator=(const ModemWatch&) = delete;

    // What the wake descriptor held when the machine took it.
    struct News {
        bool changed = false;  // a modem line may have changed: read them
        bool ended = false;    // the thread has ended on its own: the port cannot be waited on
    };

    // Starts the thread on the port's descriptor; false when it cannot run (no descriptor
    // to wake the machine with, or no thread).
    bool start(int port_fd);
    // Ends the thread (see above); nothing when it is not running.
    void stop();
    bool running() const { return running_; }

    // The descriptor the machine polls for POLLIN; -1 before the first start.
    int wake_fd() const { return wake_fd_; }
    // Reads what the wake descriptor holds (nothing when it holds nothing).
    News take();

    // The signal that interrupts the thread's wait.
    static int stop_signal();
    // More wake-ups than this within a second is a driver that does not wait: the thread
    // ends as for one that refuses to.
    static constexpr int kMaxWakesPerSecond = 100;

    // What the thread has (the watch's own, never the machine's).
    struct Shared {
        int port_fd = -1;
        int wake_fd = -1;
        bool has_counts = false;          // the port keeps interrupt counters (TIOCGICOUNT)
        serial_icounter_struct counts{};  // as they stood when the watch started
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
    };

private:
    Shared shared_;
    int wake_fd_ = -1;
    pthread_t thread_{};
    bool running_ = false;
    int starter_ = 0;  // the process that started the thread
};

}  // namespace pc::line
