// What the screen costs: writing through the text window, the renderer's check on every
// machine wait while the screen stands still, one frame after a status row changed, and
// the CPU time of a program waiting at a prompt with the renderer on a terminal.
// Build without sanitizers for figures that mean something.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "pc/clock/clock.h"
#include "pc/crt/crt.h"
#include "pc/devices/devices.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "pc/video/renderer.h"
#include "pc/video/video.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);  // the machine's thread, not the terminal reader
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A pseudo-terminal of 80x25 whose output a thread counts.
struct Terminal {
    Terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::exit(1);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(slave, TIOCSWINSZ, &size);
        reader = std::thread([this] {
            while (!stop) {
                pollfd p{master, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0) continue;
                char buffer[4096];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) bytes += static_cast<std::size_t>(n);
            }
        });
    }
    ~Terminal() {
        stop = true;
        reader.join();
        close(slave);
        close(master);
    }
    // Waits until the output has settled and gives the bytes counted so far.
    std::size_t settled() {
        for (std::size_t before = bytes + 1; before != bytes;) {
            before = bytes;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return bytes;
    }
    int master = -1, slave = -1;
    std::atomic<std::size_t> bytes{0};
    std::atomic<bool> stop{false};
    std::thread reader;
};

void write_row(int row, const std::string& text, std::uint8_t attr) {
    std::uint8_t* cell = pc::video::screen_cells() + (row - 1) * 160;
    for (const char ch : text) {
        *cell++ = static_cast<std::uint8_t>(ch);
        *cell++ = attr;
    }
}

void bench_window_writes() {
    pc::crt::window(1, 3, 80, 23);
    const std::string line = "The quick brown fox jumps over the lazy dog, again and again. ";
    constexpr int kLines = 200'000;
    const auto start = Clock::now();
    for (int i = 0; i < kLines; ++i) pc::crt::write(line);
    const double s = seconds_since(start);
    std::printf("window write_char: %.1f ns a character (%zu characters, wrapping and scrolling)\n",
                s * 1e9 / (static_cast<double>(kLines) * line.size()), kLines * line.size());
}

void bench_still_screen_check(const pc::video::Renderer& renderer) {
    constexpr int kCalls = 2'000'000;
    int due = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) due += renderer.next_due() != pc::kNever;
    const double s = seconds_since(start);
    std::printf("still-screen check (next_due): %.1f ns a call%s\n", s * 1e9 / kCalls,
                due == 0 ? "" : " (a frame was due!)");
}

void bench_status_frames(const pc::video::Renderer& renderer, Terminal& terminal) {
    constexpr int kFrames = 300;
    double drawing = 0;
    const std::size_t bytes_before = terminal.settled();
    for (int i = 0; i < kFrames; ++i) {
        write_row(25, "Online Time Left : " + std::to_string(i % 60) + " Minutes   ", 0x1F);
        const auto start = Clock::now();
        pc::delay_ms(34);  // virtual: one frame interval, the frame drawn in it
        drawing += seconds_since(start);
    }
    const std::size_t bytes = terminal.settled() - bytes_before;
    std::printf("status-row frame: %.1f us a frame, %.1f bytes a frame (%llu frames)\n",
                drawing * 1e6 / kFrames, static_cast<double>(bytes) / kFrames,
                static_cast<unsigned long long>(renderer.frames()));
}

}  // namespace

int main() {
    // Virtual clock for the frame figures; the idle figure runs on the real clock below.
    pc::Settings settings;
    settings.virtual_clock = true;
    pc::boot(settings);
    bench_window_writes();
    {
        Terminal terminal;
        auto renderer = pc::video::Renderer::open(terminal.slave, terminal.slave, "xterm-256color");
        if (!renderer) return 1;
        pc::attach_device(renderer.get());
        pc::delay_ms(50);
        bench_still_screen_check(*renderer);
        bench_status_frames(*renderer, terminal);
        renderer.reset();
    }

    // A program at a prompt: it rewrites the same status row on every pass of its wait.
    pc::boot(pc::Settings{});
    Terminal terminal;
    auto renderer = pc::video::Renderer::open(terminal.slave, terminal.slave, "xterm-256color");
    if (!renderer) return 1;
    pc::attach_device(renderer.get());
    constexpr double kWait = 3.0;
    const double cpu_before = cpu_seconds();
    const auto start = Clock::now();
    long passes = 0;
    while (seconds_since(start) < kWait) {
        write_row(25, "Online Time Left : 45 Minutes", 0x1F);
        pc::idle_ms(1);
        ++passes;
    }
    const double cpu = cpu_seconds() - cpu_before;
    std::printf(
        "waiting at a prompt for %.0f s: %.2f ms CPU, %ld passes of the wait loop, %llu frames\n",
        kWait, cpu * 1e3, passes, static_cast<unsigned long long>(renderer->frames()));
    renderer.reset();
    return 0;
}
