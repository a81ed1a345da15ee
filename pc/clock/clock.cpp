#include "pc/clock/clock.h"

#include <time.h>

#include <algorithm>

namespace pc {

namespace {

bool g_virtual = false;

// The host's monotonic time at power-up.
timespec g_origin{};

// Virtual clock: real time, and the wall time (seconds since 1970, read as UTC) at machine
// time 0.
Micros g_virtual_real = 0;
std::int64_t g_virtual_epoch_us = 0;

// The machine time the machine has run ahead to; machine time is this or real time,
// whichever is later.
Micros g_ahead = 0;

std::int64_t to_epoch_us(const DateTime& d) {
    tm t{};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    return static_cast<std::int64_t>(timegm(&t)) * 1'000'000 + d.hundredths * 10'000;
}

DateTime from_tm(const tm& t, int hundredths) {
    DateTime d;
    d.year = t.tm_year + 1900;
    d.month = t.tm_mon + 1;
    d.day = t.tm_mday;
    d.hour = t.tm_hour;
    d.minute = t.tm_min;
    d.second = t.tm_sec;
    d.hundredths = hundredths;
    d.day_of_week = t.tm_wday;
    return d;
}

}  // namespace

Micros now_us() { return std::max(clock::real_time_us(), g_ahead); }
bool virtual_clock() { return g_virtual; }

DateTime wall_time() {
    if (g_virtual) {
        const std::int64_t wall = g_virtual_epoch_us + now_us();
        const time_t secs = static_cast<time_t>(wall / 1'000'000);
        tm t{};
        gmtime_r(&secs, &t);
        return from_tm(t, static_cast<int>((wall % 1'000'000) / 10'000));
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    return from_tm(t, static_cast<int>(ts.tv_nsec / 10'000'000));
}

void set_wall_time(const DateTime& when) {
    if (!g_virtual) return;
    g_virtual_epoch_us = to_epoch_us(when) - now_us();
}

namespace clock {

void power_up(bool virtual_time, const DateTime& start) {
    g_virtual = virtual_time;
    clock_gettime(CLOCK_MONOTONIC, &g_origin);
    g_virtual_real = 0;
    g_ahead = 0;
    g_virtual_epoch_us = to_epoch_us(start);
}

Micros real_time_us() { return g_virtual ? g_virtual_real : host_time_us(); }

Times times() {
    const Micros real = real_time_us();
    return {std::max(real, g_ahead), real};
}

Micros host_time_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (ts.tv_sec - g_origin.tv_sec) * 1'000'000 + (ts.tv_nsec - g_origin.tv_nsec) / 1000;
}

void run_virtual_time_to(Micros when) {
    if (g_virtual && when > g_virtual_real) g_virtual_real = when;
}

void run_ahead_to(Micros when) { g_ahead = std::max(g_ahead, when); }

Micros next_second(Micros now) {
    if (g_virtual) {
        const std::int64_t wall = g_virtual_epoch_us + now;
        const std::int64_t into = ((wall % 1'000'000) + 1'000'000) % 1'000'000;
        return now + (1'000'000 - into);
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return now + (1'000'000'000 - ts.tv_nsec) / 1000 + 1;
}

}  // namespace clock

}  // namespace pc
